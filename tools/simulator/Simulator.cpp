#include "Simulator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTextStream>

namespace {

const QString BoardBase = QStringLiteral("kivo/board");
const QString RfidBase = QStringLiteral("kivo/rfid");
const QString DispenserBase = QStringLiteral("kivo/dispenser");
const QString BlmBase = QStringLiteral("kivo/blm");
const QString InspectorBase = QStringLiteral("kivo/inspector");
const QString NetworkBase = QStringLiteral("kivo/network");
const QString DeviceBase = QStringLiteral("kivo/device");
const QString BarcodeBase = QStringLiteral("kivo/barcode");
const QString ControlTopic = QStringLiteral("sim/control");
// After "silent rfid card/found", until that card leaves the reader.
const QString HiddenCard = QStringLiteral("rfid /card/found");

const QStringList Services = {QStringLiteral("board"), QStringLiteral("blm"), QStringLiteral("rfid"),
                              QStringLiteral("dispenser"), QStringLiteral("inspector"),
                              QStringLiteral("network"), QStringLiteral("device")};

// Reader states as the RFID service reports them.
enum RfidState { Init = 0, Idle = 1, Searching = 2, CardFound = 3, Updating = 4, Error = 5 };

const int Mifare1k = 4;
const int Emv = 512;

// Dispenser refusal codes.
enum DispenserError {
    CartridgeEmpty = 1,
    CardJammed = 2,
    DoorOpen = 3,
    NoCardAtReader = 4,
    NoCardInMouth = 5,
    Busy = 6,
    CardAtReader = 7,
    CardInMouth = 8,
    InvalidRequest = 9,
    Refused = 10 // a "refuse" command
};

struct DenyReason
{
    const char *keyword;
    int id;
};

const DenyReason DenyReasons[] = {
    {"invalid", 100},        {"expired", 101},        {"route", 102},         {"validated", 103},
    {"notyet", 104},         {"retry", 105},          {"operator", 106},      {"profile", 107},
    {"axis", 108},           {"zone", 109},           {"timestamp", 110},     {"card", 200},
    {"card-expired", 201},   {"card-route", 202},     {"card-validated", 203}, {"trips", 204},
    {"balance", 205},        {"unusable", 206},       {"inactive", 208},      {"card-operator", 209},
    {"blocked", 250},        {"product-blocked", 300}, {"product-notyet", 301}, {"internal", 500},
};

struct TicketKind
{
    const char *keyword;
    int type;
    const char *product;
};

const TicketKind TicketKinds[] = {
    {"barcode", 0, "Single ticket 90'"},   {"epurse", 2, "E-purse"},
    {"journeys", 5, "10 journeys"},        {"pass", 8, "Monthly pass"},
    {"emv", 10, "Bank card"},              {"transfer", 12, "Transfer"},
    {"passenger", 13, "Passenger type update"}, {"transfer-epurse", 14, "E-purse transfer"},
    {"capping-epurse", 15, "E-purse (capped)"}, {"capping-journeys", 16, "Journeys (capped)"},
};

QString utcNow()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QJsonObject parseObject(const QByteArray &payload, bool *ok)
{
    *ok = true;
    if (payload.trimmed().isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        *ok = false;
        return {};
    }
    return doc.object();
}

// Splits "<base><method>/request/<id>"; false for any other topic.
bool splitRequest(const QString &topic, const QString &base, QString *method, QString *id)
{
    if (!topic.startsWith(base + QLatin1Char('/')))
        return false;
    const int at = topic.indexOf(QLatin1String("/request/"), base.size());
    if (at < 0)
        return false;
    *method = topic.mid(base.size(), at - base.size());
    *id = topic.mid(at + int(qstrlen("/request/")));
    return !method->isEmpty() && !id->isEmpty() && !id->contains(QLatin1Char('/'));
}

QString newUid()
{
    return QStringLiteral("04%1").arg(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFull, 12, 16,
                                      QLatin1Char('0')).toUpper();
}

} // namespace

Simulator::Simulator(QObject *parent)
    : QObject(parent)
{
    m_uptime.start();
    m_display = {{QStringLiteral("brightness"), 80}, {QStringLiteral("sensor"), 55},
                 {QStringLiteral("mode"), QStringLiteral("auto")}};
    for (const char *id : {"display", "ftdi", "mPCIe1", "mPCIe2", "qrReader", "rfidReader", "touch",
                           "usbHost1", "usbHub"})
        m_power.insert(QLatin1String(id), true);
    m_blmConfig = {
        {QStringLiteral("blm"),
         QJsonObject{{QStringLiteral("obu_host"), QStringLiteral("192.168.10.1")},
                     {QStringLiteral("obu_port"), QStringLiteral("1883")},
                     {QStringLiteral("obu_username"), QStringLiteral("obu")},
                     {QStringLiteral("obu_password"), QStringLiteral("secret")}}},
        {QStringLiteral("validator"),
         QJsonObject{{QStringLiteral("passbackTime"), QStringLiteral("30")},
                     {QStringLiteral("qr_passback"), QStringLiteral("true")}}}};
    m_ethConfig = {{QStringLiteral("interface"), QStringLiteral("eth0")},
                   {QStringLiteral("method"), QStringLiteral("auto")},
                   {QStringLiteral("address"), QString()},
                   {QStringLiteral("netmask"), QString()},
                   {QStringLiteral("gateway"), QString()},
                   {QStringLiteral("dns0"), QString()},
                   {QStringLiteral("dns1"), QString()}};

    connect(&m_mqtt, &SimMqtt::connected, this, &Simulator::onConnected);
    connect(&m_mqtt, &SimMqtt::disconnected, this, [this] { say(QStringLiteral("disconnected from the broker")); });
    connect(&m_mqtt, &SimMqtt::received, this, &Simulator::onReceived);

    // The services republish their status now and then, as the real ones do.
    m_statusTimer.setInterval(10000);
    connect(&m_statusTimer, &QTimer::timeout, this, &Simulator::onStatusTimer);

    m_takeTimer.setSingleShot(true);
    connect(&m_takeTimer, &QTimer::timeout, this, &Simulator::takeCard);
}

void Simulator::setTakeAfter(int msec)
{
    m_takeAfter = msec;
}

void Simulator::setVerbose(bool verbose)
{
    m_verbose = verbose;
    m_mqtt.setVerbose(verbose);
}

bool Simulator::start(const QString &host, int port)
{
    const QString clientId = QStringLiteral("ltxg-simulator-%1").arg(QCoreApplication::applicationPid());
    say(QStringLiteral("connecting to %1:%2").arg(host).arg(port));
    return m_mqtt.start(host, port, clientId);
}

void Simulator::say(const QString &text) const
{
    QTextStream(stdout) << "[sim] " << text << Qt::endl;
}

QString Simulator::helpText()
{
    return QStringLiteral(
        "Commands (console or topic \"sim/control\"):\n"
        "  ignition on|off          the board reports the ignition (status and event)\n"
        "  fault <n>                validation fault: 0 none, 2 service down, 3 RFID updating,\n"
        "                           4 RFID broken, 5 no OBU, 6 no route, 7 no NTP, init\n"
        "  ticket valid [kind]      a passenger validates: barcode (default), epurse, journeys,\n"
        "                           pass, emv, transfer, passenger, transfer-epurse,\n"
        "                           capping-epurse, capping-journeys\n"
        "  ticket invalid [reason]  a refusal: a refusal id (100-110, 200-255, 300, 301, 500)\n"
        "                           or invalid, expired, route, validated, notyet, retry, operator,\n"
        "                           profile, axis, zone, timestamp, card, card-expired, card-route,\n"
        "                           card-validated, trips, balance, unusable, inactive,\n"
        "                           card-operator, blocked, product-blocked, product-notyet, internal\n"
        "  maintenance              a maintenance barcode is scanned\n"
        "  take                     the person takes the card in the mouth (auto take back on)\n"
        "  notake                   the person leaves the card (auto take off until \"take\")\n"
        "  badcard                  the next card on the reader cannot be written\n"
        "  refuse rfid|dispenser <method> [text]\n"
        "                           the next request of that method (enable, disable, card/create,\n"
        "                           card/write, card/read; issue, eject, accept, dispose, collect)\n"
        "                           is refused with that text\n"
        "  silent rfid|dispenser <method>\n"
        "                           the next request of that method gets no answer; \"silent rfid\n"
        "                           card/found\": the card on the reader (or the next one) is not\n"
        "                           announced until it leaves\n"
        "  jam on|off               a card is stuck in the dispenser\n"
        "  door open|closed         the dispenser's cartridge door\n"
        "  service down|up [name]   all services, or board, blm, rfid, dispenser, inspector,\n"
        "                           network, device\n"
        "  status                   every service publishes its state again\n"
        "  help, quit");
}

bool Simulator::runCommand(const QString &line)
{
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return true;
    const QString cmd = words.at(0).toLower();
    const QString arg = words.value(1).toLower();
    const QString rest = words.mid(2).join(QLatin1Char(' '));
    bool ok = true;

    if (cmd == QLatin1String("help")) {
        QTextStream(stdout) << helpText() << Qt::endl;
    } else if (cmd == QLatin1String("quit") || cmd == QLatin1String("exit")) {
        shutdown();
        Q_EMIT quitRequested();
    } else if (cmd == QLatin1String("ignition") && (arg == QLatin1String("on") || arg == QLatin1String("off"))) {
        setIgnition(arg == QLatin1String("on"));
    } else if (cmd == QLatin1String("fault") && !arg.isEmpty()) {
        ok = setFault(arg);
    } else if (cmd == QLatin1String("ticket") && (arg == QLatin1String("valid") || arg == QLatin1String("invalid"))) {
        ok = presentTicket(arg == QLatin1String("valid"), rest.toLower());
    } else if (cmd == QLatin1String("maintenance")) {
        publishMaintenanceBarcode();
    } else if (cmd == QLatin1String("take")) {
        m_autoTake = true;
        if (m_cardInMouth)
            takeCard();
        else
            say(QStringLiteral("no card in the mouth; automatic take on"));
    } else if (cmd == QLatin1String("notake")) {
        m_autoTake = false;
        m_takeTimer.stop();
        say(QStringLiteral("cards are left in the mouth until \"take\""));
    } else if (cmd == QLatin1String("badcard")) {
        m_badCard = true;
        say(QStringLiteral("the next card cannot be written"));
    } else if ((cmd == QLatin1String("refuse") || cmd == QLatin1String("silent")) && words.size() >= 3) {
        ok = scriptNext(words);
    } else if (cmd == QLatin1String("jam") && (arg == QLatin1String("on") || arg == QLatin1String("off"))) {
        m_jammed = arg == QLatin1String("on");
        say(QStringLiteral("dispenser jammed: %1").arg(m_jammed ? QStringLiteral("yes") : QStringLiteral("no")));
        publishDispenserStatus();
    } else if (cmd == QLatin1String("door") && (arg == QLatin1String("open") || arg == QLatin1String("closed"))) {
        m_doorOpen = arg == QLatin1String("open");
        say(QStringLiteral("cartridge door %1").arg(arg));
        publishDispenserStatus();
    } else if (cmd == QLatin1String("service") && (arg == QLatin1String("down") || arg == QLatin1String("up"))) {
        const QString which = words.value(2, QStringLiteral("all")).toLower();
        ok = setServiceUp(which, arg == QLatin1String("up"));
    } else if (cmd == QLatin1String("status")) {
        publishAll();
    } else {
        ok = false;
    }
    if (!ok)
        say(QStringLiteral("ERROR: unknown command: %1 (try \"help\")").arg(line.simplified()));
    return ok;
}

bool Simulator::scriptNext(const QStringList &words)
{
    const QString service = words.at(1).toLower();
    if (service != QLatin1String("rfid") && service != QLatin1String("dispenser"))
        return false;
    QString method = words.at(2).toLower();
    if (!method.startsWith(QLatin1Char('/')))
        method.prepend(QLatin1Char('/'));
    const bool refuse = words.at(0).toLower() == QLatin1String("refuse");
    QString text;
    if (refuse) {
        text = words.mid(3).join(QLatin1Char(' '));
        if (text.isEmpty())
            text = QStringLiteral("Refused by the simulator");
    }
    m_scripted.insert(service + QLatin1Char(' ') + method, text);
    say(refuse ? QStringLiteral("%1: the next %2 is refused: %3").arg(service, method.mid(1), text)
               : QStringLiteral("%1: the next %2 gets no answer").arg(service, method.mid(1)));
    return true;
}

bool Simulator::takeScripted(const QString &service, const QString &method, QString *refusal)
{
    const auto it = m_scripted.find(service + QLatin1Char(' ') + method);
    if (it == m_scripted.end())
        return false;
    *refusal = it.value();
    m_scripted.erase(it);
    if (refusal->isEmpty())
        say(QStringLiteral("%1: %2 left unanswered").arg(service, method.mid(1)));
    return true;
}

bool Simulator::isUp(const QString &service) const
{
    return !m_down.contains(service);
}

bool Simulator::setServiceUp(const QString &service, bool up)
{
    const QStringList which = service == QLatin1String("all") ? Services : QStringList{service};
    for (const QString &s : which) {
        if (!Services.contains(s))
            return false;
    }
    for (const QString &s : which) {
        if (up)
            m_down.remove(s);
        else
            m_down.insert(s);
        publishServiceStatus(s);
    }
    say(QStringLiteral("service %1 %2").arg(service, up ? QStringLiteral("up") : QStringLiteral("down")));
    return true;
}

void Simulator::publishServiceStatus(const QString &service)
{
    if (service == QLatin1String("board"))
        publishBoardStatus();
    else if (service == QLatin1String("blm")) {
        publishValidationStatus();
        publishBarcodeStatus();
    }
    else if (service == QLatin1String("rfid"))
        publishRfidStatus();
    else if (service == QLatin1String("dispenser"))
        publishDispenserStatus();
    else if (service == QLatin1String("inspector"))
        publishInspectorStatus();
    else if (service == QLatin1String("network"))
        publishNetworkStatus();
    else if (service == QLatin1String("device"))
        publishDeviceStatus();
}

void Simulator::onConnected()
{
    say(QStringLiteral("connected; playing board, validation, RFID, dispenser, inspector, network and device"));
    // Subscriptions go out before the first status, so whoever sees a status
    // may call the services at once.
    for (const QString &base : {BoardBase, RfidBase, DispenserBase, BlmBase, InspectorBase, NetworkBase, DeviceBase})
        m_mqtt.subscribe(base + QStringLiteral("/#"));
    m_mqtt.subscribe(BarcodeBase + QStringLiteral("/enable"));
    m_mqtt.subscribe(BarcodeBase + QStringLiteral("/disable"));
    m_mqtt.subscribe(ControlTopic);
    publishAll();
    m_statusTimer.start();
}

void Simulator::publishAll()
{
    publishBoardInfo();
    publishBoardStatus();
    publishBoardConfig();
    publishBoardDisplay();
    publishBoardPower();
    publishBoardAudio();
    publishValidationInfo();
    publishValidationStatus();
    publishValidationConfig();
    publishBarcodeInfo();
    publishBarcodeStatus();
    publishRfidInfo();
    publishRfidStatus();
    publishDispenserInfo();
    publishDispenserStatus();
    publishInspectorInfo();
    publishInspectorStatus();
    publishInspectorAudio();
    publishNetworkInfo();
    publishNetworkStatus();
    publishEthernetState();
    publishEthernetConfig();
    publishDeviceStatus();
    publishNtpStatus();
    publishNtpConfig();
}

void Simulator::shutdown()
{
    say(QStringLiteral("stopping: every service reports itself down"));
    m_statusTimer.stop();
    m_takeTimer.stop();
    for (const QString &s : Services)
        m_down.insert(s);
    for (const QString &s : Services)
        publishServiceStatus(s);
    m_mqtt.stop();
}

void Simulator::onStatusTimer()
{
    m_temperature = 40.0 + QRandomGenerator::global()->bounded(40) / 10.0;
    publishBoardStatus();
    publishValidationStatus();
    publishRfidStatus();
    publishDispenserStatus();
}

void Simulator::onReceived(const QString &topic, const QByteArray &payload)
{
    if (topic == ControlTopic) {
        say(QStringLiteral("control: %1").arg(QString::fromUtf8(payload)));
        runCommand(QString::fromUtf8(payload));
        return;
    }
    const auto suffixOf = [&topic](const QString &base) -> QString {
        if (topic.startsWith(base + QLatin1Char('/')))
            return topic.mid(base.size());
        return {};
    };

    QString suffix;
    if (!(suffix = suffixOf(RfidBase)).isEmpty()) {
        onRfidMessage(suffix, payload);
        return;
    }
    if (!(suffix = suffixOf(DispenserBase)).isEmpty()) {
        QString method, id;
        if (splitRequest(topic, DispenserBase, &method, &id)) {
            bool parsed;
            const QJsonObject params = parseObject(payload, &parsed);
            if (m_verbose)
                say(QStringLiteral("<< %1 %2").arg(topic, QString::fromUtf8(payload)));
            onDispenserRequest(method, id, params, parsed);
        }
        return;
    }
    if (topic == BarcodeBase + QStringLiteral("/enable") || topic == BarcodeBase + QStringLiteral("/disable")) {
        if (!isUp(QStringLiteral("blm")))
            return;
        m_barcodeEnabled = topic.endsWith(QLatin1String("/enable"));
        say(QStringLiteral("barcode reader %1").arg(m_barcodeEnabled ? QStringLiteral("enabled") : QStringLiteral("disabled")));
        QTimer::singleShot(100, this, [this] {
            publishBarcodeStatus();
            publishValidationStatus();
        });
        return;
    }

    // The plain state services: one JSON object per message.
    struct Route
    {
        QString base;
        void (Simulator::*handler)(const QString &, const QJsonObject &);
    };
    const Route routes[] = {{BoardBase, &Simulator::onBoardMessage},
                            {BlmBase, &Simulator::onValidationMessage},
                            {InspectorBase, &Simulator::onInspectorMessage},
                            {NetworkBase, &Simulator::onNetworkMessage},
                            {DeviceBase, &Simulator::onDeviceMessage}};
    for (const Route &route : routes) {
        suffix = suffixOf(route.base);
        if (suffix.isEmpty())
            continue;
        // Our own publications come back through the wildcard: only the
        // topics the terminal writes are requests (get, set, actions).
        const bool isRequest = suffix.endsWith(QLatin1String("/get")) || suffix.endsWith(QLatin1String("/set"))
            || suffix.contains(QLatin1String("/request/")) || suffix == QLatin1String("/audio/play")
            || suffix.endsWith(QLatin1String("/sync")) || suffix == QLatin1String("/software/check")
            || suffix == QLatin1String("/update/software/install");
        if (!isRequest)
            return;
        if (m_verbose)
            say(QStringLiteral("<< %1 %2").arg(topic, QString::fromUtf8(payload)));
        bool parsed;
        const QJsonObject json = parseObject(payload, &parsed);
        if (!parsed) {
            say(QStringLiteral("ERROR: not a JSON object on %1: %2").arg(topic, QString::fromUtf8(payload)));
            return;
        }
        (this->*route.handler)(suffix, json);
        return;
    }
}

// ---------------------------------------------------------------- board

void Simulator::onBoardMessage(const QString &suffix, const QJsonObject &json)
{
    if (!isUp(QStringLiteral("board")))
        return;
    if (suffix == QLatin1String("/status/get")) {
        publishBoardStatus();
    } else if (suffix == QLatin1String("/display/get")) {
        publishBoardDisplay();
    } else if (suffix == QLatin1String("/power/get")) {
        publishBoardPower();
    } else if (suffix == QLatin1String("/audio/get")) {
        publishBoardAudio();
    } else if (suffix == QLatin1String("/config/get")) {
        publishBoardConfig();
    } else if (suffix == QLatin1String("/info/get")) {
        publishBoardInfo();
    } else if (suffix == QLatin1String("/display/set")) {
        if (json.value(QStringLiteral("brightness")).isDouble())
            m_display.insert(QStringLiteral("brightness"), qBound(0, json.value(QStringLiteral("brightness")).toInt(), 100));
        const QString mode = json.value(QStringLiteral("mode")).toString();
        if (mode == QLatin1String("auto") || mode == QLatin1String("manual"))
            m_display.insert(QStringLiteral("mode"), mode);
        say(QStringLiteral("board: display brightness %1, mode %2")
                .arg(m_display.value(QStringLiteral("brightness")).toInt())
                .arg(m_display.value(QStringLiteral("mode")).toString()));
        publishBoardDisplay();
    } else if (suffix == QLatin1String("/power/set")) {
        for (auto it = json.begin(); it != json.end(); ++it) {
            if (it.value().isBool() && m_power.contains(it.key())) {
                m_power.insert(it.key(), it.value());
                say(QStringLiteral("board: peripheral %1 %2").arg(it.key(), it.value().toBool() ? QStringLiteral("on") : QStringLiteral("off")));
            }
        }
        publishBoardPower();
    } else if (suffix == QLatin1String("/audio/set")) {
        if (json.value(QStringLiteral("mute")).isBool())
            m_mute = json.value(QStringLiteral("mute")).toBool();
        say(QStringLiteral("board: audio %1").arg(m_mute ? QStringLiteral("muted") : QStringLiteral("on")));
        publishBoardAudio();
    } else if (suffix == QLatin1String("/config/set")) {
        const QJsonValue delay = json.value(QStringLiteral("device")).toObject().value(QStringLiteral("delayShutdownFor"));
        if (delay.isDouble() && delay.toInt() >= 0)
            m_delayShutdownFor = delay.toInt();
        say(QStringLiteral("board: shutdown delay %1 s").arg(m_delayShutdownFor));
        publishBoardConfig();
    } else if (suffix.startsWith(QLatin1String("/led/play/request/"))) {
        say(QStringLiteral("board: LEDs play %1 step(s), repeat %2")
                .arg(json.value(QStringLiteral("steps")).toArray().size())
                .arg(json.value(QStringLiteral("repeat")).toInt()));
    } else if (suffix.startsWith(QLatin1String("/led/off/request/"))) {
        say(QStringLiteral("board: LEDs off"));
    } else if (suffix.startsWith(QLatin1String("/buzzer/play/request/"))) {
        say(QStringLiteral("board: buzzer on=%1 ms off=%2 ms repeat=%3")
                .arg(json.value(QStringLiteral("onMsec")).toInt())
                .arg(json.value(QStringLiteral("offMsec")).toInt())
                .arg(json.value(QStringLiteral("repeat")).toInt()));
    }
}

void Simulator::publishBoardInfo()
{
    m_mqtt.publish(BoardBase + QStringLiteral("/info"),
                   QJsonObject{{QStringLiteral("device"),
                                QJsonObject{{QStringLiteral("firmwareVersion"), QStringLiteral("2.4.1")},
                                            {QStringLiteral("hardwareId"), QStringLiteral("KB-000123")},
                                            {QStringLiteral("hardwareVersion"), QStringLiteral("rev C")}}},
                               {QStringLiteral("service"), QJsonObject{{QStringLiteral("version"), QStringLiteral("1.8.0")}}}},
                   0, true);
}

void Simulator::publishBoardStatus()
{
    QJsonObject status{{QStringLiteral("service"), isUp(QStringLiteral("board"))}};
    if (isUp(QStringLiteral("board"))) {
        status.insert(QStringLiteral("device"),
                      QJsonObject{{QStringLiteral("active"), true},
                                  {QStringLiteral("ignition"), m_ignition},
                                  {QStringLiteral("poleId"), QStringLiteral("POLE-07")},
                                  {QStringLiteral("temperature"), m_temperature},
                                  {QStringLiteral("voltage"), m_ignition ? 27.6 : 24.1},
                                  {QStringLiteral("uptime"), 3600 + int(m_uptime.elapsed() / 1000)},
                                  {QStringLiteral("rtc"), utcNow()},
                                  {QStringLiteral("hardwareStatus"), QJsonObject{{QStringLiteral("rtcFailed"), false}}}});
    }
    m_mqtt.publish(BoardBase + QStringLiteral("/status"), status, 0, true);
}

void Simulator::publishBoardConfig()
{
    m_mqtt.publish(BoardBase + QStringLiteral("/config"),
                   QJsonObject{{QStringLiteral("device"), QJsonObject{{QStringLiteral("delayShutdownFor"), m_delayShutdownFor}}}});
}

void Simulator::publishBoardDisplay()
{
    m_mqtt.publish(BoardBase + QStringLiteral("/display"), m_display);
}

void Simulator::publishBoardPower()
{
    m_mqtt.publish(BoardBase + QStringLiteral("/power"), m_power);
}

void Simulator::publishBoardAudio()
{
    m_mqtt.publish(BoardBase + QStringLiteral("/audio"), QJsonObject{{QStringLiteral("mute"), m_mute}});
}

void Simulator::setIgnition(bool on)
{
    m_ignition = on;
    say(QStringLiteral("ignition %1").arg(on ? QStringLiteral("on") : QStringLiteral("off")));
    if (!isUp(QStringLiteral("board")))
        return;
    m_mqtt.publish(BoardBase + QStringLiteral("/event"),
                   QJsonObject{{QStringLiteral("name"), QStringLiteral("IgnitionChanged")},
                               {QStringLiteral("data"), on ? 1 : 0}});
    publishBoardStatus();
}

// ---------------------------------------------------------------- validation service

void Simulator::onValidationMessage(const QString &suffix, const QJsonObject &json)
{
    if (!isUp(QStringLiteral("blm")))
        return;
    if (suffix == QLatin1String("/config/get")) {
        publishValidationConfig();
    } else if (suffix == QLatin1String("/config/set")) {
        // The service keeps every value as text.
        const QJsonObject blm = json.value(QStringLiteral("blm")).toObject();
        QJsonObject stored = m_blmConfig.value(QStringLiteral("blm")).toObject();
        for (const char *key : {"obu_host", "obu_username", "obu_password"}) {
            if (blm.value(QLatin1String(key)).isString())
                stored.insert(QLatin1String(key), blm.value(QLatin1String(key)));
        }
        if (blm.contains(QStringLiteral("obu_port"))) {
            const int port = blm.value(QStringLiteral("obu_port")).toVariant().toInt();
            stored.insert(QStringLiteral("obu_port"), port > 0 ? QString::number(port) : QString());
        }
        m_blmConfig.insert(QStringLiteral("blm"), stored);
        const QJsonObject validator = json.value(QStringLiteral("validator")).toObject();
        QJsonObject storedValidator = m_blmConfig.value(QStringLiteral("validator")).toObject();
        if (validator.contains(QStringLiteral("passbackTime")))
            storedValidator.insert(QStringLiteral("passbackTime"),
                                   QString::number(validator.value(QStringLiteral("passbackTime")).toVariant().toInt()));
        if (validator.contains(QStringLiteral("qr_passback")))
            storedValidator.insert(QStringLiteral("qr_passback"),
                                   validator.value(QStringLiteral("qr_passback")).toVariant().toBool()
                                       ? QStringLiteral("true") : QStringLiteral("false"));
        m_blmConfig.insert(QStringLiteral("validator"), storedValidator);
        say(QStringLiteral("validation: configuration saved (OBU %1:%2)")
                .arg(stored.value(QStringLiteral("obu_host")).toString(), stored.value(QStringLiteral("obu_port")).toString()));
        QTimer::singleShot(200, this, &Simulator::publishValidationConfig);
    }
}

void Simulator::publishValidationInfo()
{
    m_mqtt.publish(BlmBase + QStringLiteral("/info"),
                   QJsonObject{{QStringLiteral("service"), QJsonObject{{QStringLiteral("version"), QStringLiteral("3.2.0")}}},
                               {QStringLiteral("device"),
                                QJsonObject{{QStringLiteral("rfid"),
                                             QJsonObject{{QStringLiteral("firmware"), QStringLiteral("1.12")},
                                                         {QStringLiteral("model"), QStringLiteral("KR-500")},
                                                         {QStringLiteral("manufacturer"), QStringLiteral("Kivo")},
                                                         {QStringLiteral("uid"), QStringLiteral("RDR-04A1B2C3")}}},
                                            {QStringLiteral("barcode"),
                                             QJsonObject{{QStringLiteral("firmware"), QStringLiteral("5.1.0")},
                                                         {QStringLiteral("manufacturer"), QStringLiteral("Kivo")},
                                                         {QStringLiteral("model"), QStringLiteral("QR-200")}}}}}},
                   0, true);
}

void Simulator::publishValidationStatus()
{
    const bool up = isUp(QStringLiteral("blm"));
    QJsonObject status{{QStringLiteral("service"), up}};
    if (!up) {
        m_mqtt.publish(BlmBase + QStringLiteral("/status"), status, 0, true);
        return;
    }
    const bool rfidUpdating = m_fault == QLatin1String("3");
    const bool rfidBroken = m_fault == QLatin1String("4");
    const int state = rfidUpdating ? Updating : rfidBroken ? Error : m_rfidState;
    const QJsonObject sam{{QStringLiteral("slot"), 0},
                          {QStringLiteral("enabled"), true},
                          {QStringLiteral("unlocked"), true},
                          {QStringLiteral("atr"), QStringLiteral("3B DF 18 FF 81 91 FE 1F C3 80 73 C8 21 13 66 01 0B 03 52 00 05 38")},
                          {QStringLiteral("batch"), QStringLiteral("0102030405")},
                          {QStringLiteral("mode"), QStringLiteral("AV2")},
                          {QStringLiteral("name"), QStringLiteral("MIFARE SAM AV2")},
                          {QStringLiteral("production"), QStringLiteral("2023-04-17")},
                          {QStringLiteral("uid"), QStringLiteral("0A1B2C3D4E5F60")},
                          {QStringLiteral("vendor"), QStringLiteral("NXP")},
                          {QStringLiteral("version"), QStringLiteral("2.6")}};
    const QJsonObject rfid{{QStringLiteral("state"), state},
                           {QStringLiteral("active"), !rfidBroken},
                           {QStringLiteral("error"), rfidBroken ? QStringLiteral("Reader not responding") : QString()},
                           {QStringLiteral("slots"), QJsonArray{true, false, false, false}},
                           {QStringLiteral("sams"), rfidBroken ? QJsonArray{} : QJsonArray{sam}}};
    const QJsonObject barcode{{QStringLiteral("active"), true}, {QStringLiteral("enabled"), m_barcodeEnabled}};
    status.insert(QStringLiteral("device"), QJsonObject{{QStringLiteral("rfid"), rfid}, {QStringLiteral("barcode"), barcode}});
    status.insert(QStringLiteral("obu"), QJsonObject{{QStringLiteral("vehicleUuid"), QStringLiteral("BUS-1042")}});
    status.insert(QStringLiteral("route"), QJsonObject{{QStringLiteral("axisName"), QStringLiteral("Line 5 Harbour - University")}});
    status.insert(QStringLiteral("state"),
                  QJsonObject{{QStringLiteral("init"), m_fault == QLatin1String("init")},
                              {QStringLiteral("hasRfid"), !rfidUpdating && !rfidBroken},
                              {QStringLiteral("hasObu"), m_fault != QLatin1String("5")},
                              {QStringLiteral("hasNtp"), m_fault != QLatin1String("7")},
                              {QStringLiteral("hasRoute"), m_fault != QLatin1String("6")}});
    m_mqtt.publish(BlmBase + QStringLiteral("/status"), status, 0, true);
}

// The barcode reader belongs to the validation service: it is up when that is.
void Simulator::publishBarcodeInfo()
{
    m_mqtt.publish(BarcodeBase + QStringLiteral("/info"),
                   QJsonObject{{QStringLiteral("device"), QJsonObject{{QStringLiteral("firmware"), QStringLiteral("5.1.0")},
                                                                      {QStringLiteral("manufacturer"), QStringLiteral("Kivo")},
                                                                      {QStringLiteral("model"), QStringLiteral("QR-200")}}},
                               {QStringLiteral("service"), QJsonObject{{QStringLiteral("version"), QStringLiteral("1.1.0")},
                                                                       {QStringLiteral("type"), QStringLiteral("2D imager")}}}},
                   0, true);
}

void Simulator::publishBarcodeStatus()
{
    const bool up = isUp(QStringLiteral("blm"));
    QJsonObject status{{QStringLiteral("service"), up}};
    if (up)
        status.insert(QStringLiteral("device"), QJsonObject{{QStringLiteral("active"), true}, {QStringLiteral("enabled"), m_barcodeEnabled}});
    m_mqtt.publish(BarcodeBase + QStringLiteral("/status"), status, 0, true);
}

void Simulator::publishValidationConfig()
{
    m_mqtt.publish(BlmBase + QStringLiteral("/config"), m_blmConfig);
}

bool Simulator::setFault(const QString &fault)
{
    static const QStringList known = {QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                      QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("init")};
    const QString code = fault.startsWith(QLatin1Char('#')) ? QString::number(fault.mid(1).toInt()) : fault;
    if (code == QLatin1String("1")) {
        say(QStringLiteral("fault 1 (MQTT Disconnected) is the terminal's own: stop the broker to see it"));
        return true;
    }
    if (!known.contains(code))
        return false;
    // Fault 2 is the whole validation service going down.
    if (code == QLatin1String("2")) {
        m_fault.clear();
        return setServiceUp(QStringLiteral("blm"), false);
    }
    m_fault = code == QLatin1String("0") ? QString() : code;
    if (!isUp(QStringLiteral("blm")))
        m_down.remove(QStringLiteral("blm"));
    say(m_fault.isEmpty() ? QStringLiteral("validation: no fault") : QStringLiteral("validation: fault %1").arg(m_fault));
    publishValidationStatus();
    return true;
}

bool Simulator::presentTicket(bool valid, const QString &what)
{
    int type = 0;
    int denyId = 0;
    QString product = QStringLiteral("Single ticket 90'");
    if (valid) {
        const QString kind = what.isEmpty() ? QStringLiteral("barcode") : what;
        bool found = false;
        for (const TicketKind &k : TicketKinds) {
            if (kind == QLatin1String(k.keyword)) {
                type = k.type;
                product = QLatin1String(k.product);
                found = true;
            }
        }
        if (!found)
            return false;
    } else {
        bool isNumber;
        denyId = what.toInt(&isNumber);
        if (what.isEmpty()) {
            denyId = 100;
        } else if (!isNumber) {
            denyId = -1;
            for (const DenyReason &r : DenyReasons) {
                if (what == QLatin1String(r.keyword))
                    denyId = r.id;
            }
            if (denyId < 0)
                return false;
        }
        // Refusals of tickets come from the barcode reader, the others from cards.
        type = (denyId >= 100 && denyId < 200) || denyId >= 500 || denyId <= 0 ? 0 : denyId == 205 ? 2 : 5;
        product = type == 0 ? QStringLiteral("Single ticket 90'") : type == 2 ? QStringLiteral("E-purse") : QStringLiteral("10 journeys");
    }
    if (!isUp(QStringLiteral("blm"))) {
        say(QStringLiteral("validation service is down: nobody reads the ticket"));
        return true;
    }

    ++m_ticketCount;
    QJsonObject transaction{{QStringLiteral("result"), valid},
                            {QStringLiteral("type"), type},
                            {QStringLiteral("ticketId"), QStringLiteral("T-%1").arg(100000 + m_ticketCount)},
                            {QStringLiteral("fareProductName"), product},
                            {QStringLiteral("passengerTypeName"), m_ticketCount % 3 == 0 ? QStringLiteral("Student") : QStringLiteral("Adult")}};
    if (!valid)
        transaction.insert(QStringLiteral("denyReason"), QJsonObject{{QStringLiteral("id"), denyId}});
    const QString activated = QDateTime::currentDateTimeUtc().addSecs(-3600 * 24 * 3).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    switch (type) {
    case 0:
        transaction.insert(QStringLiteral("barcode"), QJsonObject{{QStringLiteral("fromStopGroupName"), QStringLiteral("Harbour")},
                                                                  {QStringLiteral("toStopGroupName"), QStringLiteral("University")},
                                                                  {QStringLiteral("transferRemainingMin"), valid ? 75 : 0}});
        break;
    case 2:
    case 15:
        transaction.insert(QStringLiteral("card"), QJsonObject{{QStringLiteral("balanceBefore"), 1250},
                                                               {QStringLiteral("balanceAfter"), valid ? 1130 : 1250}});
        break;
    case 8:
        transaction.insert(QStringLiteral("card"),
                           QJsonObject{{QStringLiteral("periodPass"), QJsonObject{{QStringLiteral("remainingDays"), 17},
                                                                                  {QStringLiteral("activationTimestamp"), activated}}}});
        break;
    case 5:
    case 12:
    case 16:
        transaction.insert(QStringLiteral("card"),
                           QJsonObject{{QStringLiteral("storedJourneys"), QJsonObject{{QStringLiteral("after"), valid ? 7 : 0},
                                                                                      {QStringLiteral("transferRemainingMin"), valid ? 90 : 0},
                                                                                      {QStringLiteral("activationTimestamp"), activated}}}});
        break;
    case 14:
        transaction.insert(QStringLiteral("card"), QJsonObject{{QStringLiteral("balanceBefore"), 1130},
                                                               {QStringLiteral("balanceAfter"), 1130},
                                                               {QStringLiteral("ePurse"), QJsonObject{{QStringLiteral("transferRemainingMin"), 60}}}});
        break;
    default:
        transaction.insert(QStringLiteral("card"), QJsonObject{});
        break;
    }
    say(QStringLiteral("ticket %1: %2%3").arg(valid ? QStringLiteral("valid") : QStringLiteral("refused"), product,
                                              valid ? QString() : QStringLiteral(", reason %1").arg(denyId)));

    const QJsonObject scanned{{QStringLiteral("transaction"), transaction}};
    if (type == 0) {
        const QJsonObject code{{QStringLiteral("data"), QStringLiteral("KV1:%1").arg(transaction.value(QStringLiteral("ticketId")).toString())}};
        m_mqtt.publish(BarcodeBase + QStringLiteral("/barcode"), code);
        m_mqtt.publish(BlmBase + QStringLiteral("/barcode/scanned"), code);
        QTimer::singleShot(150, this, [this, scanned] { m_mqtt.publish(BlmBase + QStringLiteral("/rfid/scanned"), scanned); });
        return true;
    }
    // A card lies on the validator's reader for a moment.
    const QString uid = newUid();
    const int cardType = type == 10 ? Emv : Mifare1k;
    m_mqtt.publish(RfidBase + QStringLiteral("/card/found"), QJsonObject{{QStringLiteral("uid"), uid}, {QStringLiteral("type"), cardType}});
    QTimer::singleShot(200, this, [this, scanned] { m_mqtt.publish(BlmBase + QStringLiteral("/rfid/scanned"), scanned); });
    QTimer::singleShot(1200, this, [this] {
        m_mqtt.publish(RfidBase + QStringLiteral("/card/removed"), QJsonObject{});
        m_mqtt.publish(BlmBase + QStringLiteral("/rfid/removed"), QJsonObject{});
    });
    return true;
}

void Simulator::publishMaintenanceBarcode()
{
    if (!isUp(QStringLiteral("blm"))) {
        say(QStringLiteral("validation service is down: nobody reads the barcode"));
        return;
    }
    say(QStringLiteral("maintenance barcode scanned"));
    m_mqtt.publish(BlmBase + QStringLiteral("/barcode/maintenance/scanned"),
                   QJsonObject{{QStringLiteral("validator"), QJsonObject{{QStringLiteral("obc"), QStringLiteral("mqtt://obu:secret@192.168.10.1:1883")}}},
                               {QStringLiteral("network"),
                                QJsonObject{{QStringLiteral("eth0"),
                                             QJsonObject{{QStringLiteral("method"), QStringLiteral("manual")},
                                                         {QStringLiteral("address"), QStringLiteral("192.168.10.50")},
                                                         {QStringLiteral("netmask"), QStringLiteral("255.255.255.0")},
                                                         {QStringLiteral("gateway"), QStringLiteral("192.168.10.1")},
                                                         {QStringLiteral("dns0"), QStringLiteral("192.168.10.1")},
                                                         {QStringLiteral("dns1"), QStringLiteral("9.9.9.9")}}}}}});
}

// ---------------------------------------------------------------- RFID reader

void Simulator::setRfidState(int state)
{
    if (state == m_rfidState)
        return;
    m_rfidState = state;
    publishRfidStatus();
    publishValidationStatus();
}

void Simulator::onRfidMessage(const QString &suffix, const QByteArray &payload)
{
    if (!isUp(QStringLiteral("rfid")))
        return;
    QString method, id;
    if (splitRequest(RfidBase + suffix, RfidBase, &method, &id)) {
        if (m_verbose)
            say(QStringLiteral("<< %1%2 %3").arg(RfidBase, suffix, QString::fromUtf8(payload)));
        bool parsed;
        const QJsonObject params = parseObject(payload, &parsed);
        onRfidRequest(method, id, params, parsed);
        return;
    }
    // The validation service switches its reader with plain publications.
    if (suffix == QLatin1String("/enable") || suffix == QLatin1String("/disable")) {
        switchRadio(suffix == QLatin1String("/enable"));
    } else if (suffix == QLatin1String("/beep/valid") || suffix == QLatin1String("/beep/invalid")) {
        say(QStringLiteral("rfid: beep %1").arg(suffix.mid(6)));
    }
}

void Simulator::switchRadio(bool on)
{
    say(QStringLiteral("rfid: radio %1").arg(on ? QStringLiteral("on") : QStringLiteral("off")));
    if (!on) {
        setRfidState(Idle);
        return;
    }
    if (m_rfidState != CardFound)
        setRfidState(Searching);
    scheduleDetection();
}

QJsonObject Simulator::fieldCard() const
{
    return {{QStringLiteral("uid"), m_fieldUid},
            {QStringLiteral("type"), m_fieldType},
            {QStringLiteral("template"), m_fieldTemplate},
            {QStringLiteral("data"), m_fieldData}};
}

void Simulator::onRfidRequest(const QString &method, const QString &id, const QJsonObject &params, bool parsed)
{
    const QString responseTopic = RfidBase + method + QStringLiteral("/response/") + id;
    const auto fail = [this, responseTopic](const QString &what) {
        say(QStringLiteral("rfid: refused: %1").arg(what));
        m_mqtt.publish(responseTopic,
                       QJsonObject{{QStringLiteral("completed"), false},
                                   {QStringLiteral("error"), QJsonObject{{QStringLiteral("what"), what}}}},
                       1);
    };
    if (!parsed) {
        fail(QStringLiteral("Invalid request"));
        return;
    }
    QString refusal;
    if (takeScripted(QStringLiteral("rfid"), method, &refusal)) {
        if (!refusal.isEmpty())
            fail(refusal);
        return;
    }

    if (method == QLatin1String("/enable") || method == QLatin1String("/disable")) {
        const bool on = method == QLatin1String("/enable");
        // Switched at once, in the order the switches arrive, whether called
        // or plainly published: a late call must not undo a later switch.
        // The answer follows the reported state, so the caller sees the
        // radio on (or off) as soon as its call completes; a card already on
        // the reader is detected a moment later, like a real one.
        switchRadio(on);
        QTimer::singleShot(50, this, [this, responseTopic] {
            m_mqtt.publish(responseTopic, QJsonObject{{QStringLiteral("completed"), true}}, 1);
        });
        return;
    }

    const bool create = method == QLatin1String("/card/create");
    const bool write = method == QLatin1String("/card/write");
    const bool read = method == QLatin1String("/card/read");
    if (!create && !write && !read) {
        fail(QStringLiteral("Unknown method %1").arg(method));
        return;
    }
    // The card operations take the time of a few radio exchanges.
    QTimer::singleShot(create ? 300 : write ? 400 : 250, this, [=] {
        if (m_rfidState != Searching && m_rfidState != CardFound) {
            fail(QStringLiteral("RF is disabled"));
            return;
        }
        if (m_fieldUid.isEmpty()) {
            fail(QStringLiteral("No card in the field"));
            return;
        }
        if (create) {
            const QString name = params.value(QStringLiteral("template")).toString();
            if (name != QLatin1String("LTXGv1")) {
                fail(QStringLiteral("Unknown template %1").arg(name));
                return;
            }
            m_fieldTemplate = name;
            m_fieldData = {{QStringLiteral("info"), QJsonObject{{QStringLiteral("version"), 0},
                                                                {QStringLiteral("customsId"), 0},
                                                                {QStringLiteral("status"), QStringLiteral("available")}}},
                           {QStringLiteral("usageCounter"), 0},
                           {QStringLiteral("usageLog"), QJsonArray{}}};
            say(QStringLiteral("rfid: card %1 created").arg(m_fieldUid));
        } else if (write) {
            if (m_badCard) {
                m_badCard = false;
                fail(QStringLiteral("Write failed: authentication error"));
                return;
            }
            m_fieldTemplate = params.value(QStringLiteral("template")).toString();
            m_fieldData = params.value(QStringLiteral("data")).toObject();
            say(QStringLiteral("rfid: card %1 written").arg(m_fieldUid));
        }
        m_mqtt.publish(responseTopic, QJsonObject{{QStringLiteral("completed"), true}, {QStringLiteral("data"), fieldCard()}}, 1);
    });
}

void Simulator::publishRfidInfo()
{
    m_mqtt.publish(RfidBase + QStringLiteral("/info"),
                   QJsonObject{{QStringLiteral("device"), QJsonObject{{QStringLiteral("uid"), QStringLiteral("RDR-5511")},
                                                                      {QStringLiteral("firmware"), QStringLiteral("3.0.7")},
                                                                      {QStringLiteral("manufacturer"), QStringLiteral("Kivo")},
                                                                      {QStringLiteral("model"), QStringLiteral("KR-300")}}},
                               {QStringLiteral("service"), QJsonObject{{QStringLiteral("version"), QStringLiteral("2.1.4")}}}},
                   0, true);
}

void Simulator::publishRfidStatus()
{
    const bool up = isUp(QStringLiteral("rfid"));
    QJsonObject status{{QStringLiteral("service"), up}};
    if (up)
        status.insert(QStringLiteral("device"), QJsonObject{{QStringLiteral("state"), m_rfidState}, {QStringLiteral("error"), QJsonValue()}});
    m_mqtt.publish(RfidBase + QStringLiteral("/status"), status, 0, true);
}

void Simulator::cardEntersField(const QString &uid, int type)
{
    m_fieldUid = uid;
    m_fieldType = type;
    m_fieldTemplate.clear();
    m_fieldData = {};
    scheduleDetection();
}

void Simulator::scheduleDetection()
{
    QTimer::singleShot(150, this, [this] {
        if (m_rfidState != Searching || m_fieldUid.isEmpty() || m_scripted.contains(HiddenCard))
            return;
        // The tag first, then the state: whoever waits for a card while the
        // state says CardFound finds it already known.
        m_mqtt.publish(RfidBase + QStringLiteral("/card/found"),
                       QJsonObject{{QStringLiteral("uid"), m_fieldUid}, {QStringLiteral("type"), m_fieldType}});
        setRfidState(CardFound);
    });
}

void Simulator::cardLeavesField()
{
    if (m_fieldUid.isEmpty())
        return;
    m_scripted.remove(HiddenCard);
    m_fieldUid.clear();
    m_fieldTemplate.clear();
    m_fieldData = {};
    if (m_rfidState == CardFound) {
        m_mqtt.publish(RfidBase + QStringLiteral("/card/removed"), QJsonObject{});
        setRfidState(Searching);
    }
}

// ---------------------------------------------------------------- dispenser

void Simulator::dispenserRespond(const QString &method, const QString &id, int code, const QString &description)
{
    QJsonObject response{{QStringLiteral("completed"), code == 0}};
    if (code != 0) {
        say(QStringLiteral("dispenser: %1 refused: %2").arg(method.mid(1), description));
        response.insert(QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("description"), description}});
    }
    m_mqtt.publish(DispenserBase + method + QStringLiteral("/response/") + id, response, 1);
}

void Simulator::onDispenserRequest(const QString &method, const QString &id, const QJsonObject &, bool parsed)
{
    if (!isUp(QStringLiteral("dispenser")))
        return;
    if (!parsed) {
        dispenserRespond(method, id, InvalidRequest, QStringLiteral("Invalid request"));
        return;
    }
    QString refusal;
    if (takeScripted(QStringLiteral("dispenser"), method, &refusal)) {
        if (!refusal.isEmpty())
            dispenserRespond(method, id, Refused, refusal);
        return;
    }
    if (method == QLatin1String("/accept/enable") || method == QLatin1String("/accept/disable")) {
        m_acceptEnabled = method == QLatin1String("/accept/enable");
        dispenserRespond(method, id, 0, {});
        return;
    }
    const bool issue = method == QLatin1String("/issue");
    const bool eject = method == QLatin1String("/eject");
    const bool accept = method == QLatin1String("/accept");
    const bool dispose = method == QLatin1String("/dispose");
    const bool collect = method == QLatin1String("/collect");
    if (!issue && !eject && !accept && !dispose && !collect) {
        dispenserRespond(method, id, InvalidRequest, QStringLiteral("Unknown method %1").arg(method));
        return;
    }
    if (m_busy) {
        dispenserRespond(method, id, Busy, QStringLiteral("Dispenser busy"));
        return;
    }
    if (m_jammed) {
        dispenserRespond(method, id, CardJammed, QStringLiteral("Card jammed"));
        return;
    }
    if (issue && m_doorOpen) {
        dispenserRespond(method, id, DoorOpen, QStringLiteral("Cartridge door open"));
        return;
    }
    if (issue && m_cartridge <= 0) {
        dispenserRespond(method, id, CartridgeEmpty, QStringLiteral("Cartridge empty"));
        return;
    }
    if ((issue || accept) && m_cardInRfid) {
        dispenserRespond(method, id, CardAtReader, QStringLiteral("A card is already at the reader"));
        return;
    }
    if ((eject || dispose) && !m_cardInRfid) {
        dispenserRespond(method, id, NoCardAtReader, QStringLiteral("No card at the reader"));
        return;
    }
    if (eject && m_cardInMouth) {
        dispenserRespond(method, id, CardInMouth, QStringLiteral("A card is in the mouth"));
        return;
    }
    if ((accept || collect) && !m_cardInMouth) {
        dispenserRespond(method, id, NoCardInMouth, QStringLiteral("No card in the mouth"));
        return;
    }

    m_busy = true;
    const int delay = issue ? 600 : eject ? 400 : 500;
    QTimer::singleShot(delay, this, [=] {
        m_busy = false;
        if (m_jammed) {
            dispenserRespond(method, id, CardJammed, QStringLiteral("Card jammed"));
            return;
        }
        if (issue) {
            --m_cartridge;
            m_cardInRfid = true;
            say(QStringLiteral("dispenser: card issued to the reader (%1 left)").arg(m_cartridge));
            publishDispenserStatus();
            dispenserRespond(method, id, 0, {});
            cardEntersField(QStringLiteral("04%1").arg(++m_cardSerial + 0xA10000, 12, 16, QLatin1Char('0')).toUpper(), Mifare1k);
        } else if (eject) {
            m_mouthUid = m_fieldUid;
            cardLeavesField();
            m_cardInRfid = false;
            m_cardInMouth = true;
            say(QStringLiteral("dispenser: card presented in the mouth"));
            publishDispenserStatus();
            dispenserRespond(method, id, 0, {});
            armAutoTake();
        } else if (accept) {
            m_takeTimer.stop();
            m_cardInMouth = false;
            m_cardInRfid = true;
            say(QStringLiteral("dispenser: card taken back to the reader"));
            m_mqtt.publish(DispenserBase + QStringLiteral("/card/inserted"), QJsonObject{});
            publishDispenserStatus();
            dispenserRespond(method, id, 0, {});
            cardEntersField(m_mouthUid.isEmpty() ? newUid() : m_mouthUid, Mifare1k);
            m_mouthUid.clear();
        } else {
            if (dispose) {
                cardLeavesField();
                m_cardInRfid = false;
            } else {
                m_takeTimer.stop();
                m_cardInMouth = false;
                m_mouthUid.clear();
            }
            say(QStringLiteral("dispenser: card thrown into the bin"));
            publishDispenserStatus();
            dispenserRespond(method, id, 0, {});
            m_mqtt.publish(DispenserBase + QStringLiteral("/card/disposed"), QJsonObject{});
        }
    });
}

void Simulator::armAutoTake()
{
    if (m_autoTake && m_takeAfter > 0)
        m_takeTimer.start(m_takeAfter);
}

void Simulator::takeCard()
{
    if (!m_cardInMouth)
        return;
    m_takeTimer.stop();
    m_cardInMouth = false;
    m_mouthUid.clear();
    say(QStringLiteral("dispenser: the person takes the card"));
    publishDispenserStatus();
    m_mqtt.publish(DispenserBase + QStringLiteral("/card/removed"), QJsonObject{});
}

void Simulator::publishDispenserInfo()
{
    m_mqtt.publish(DispenserBase + QStringLiteral("/info"),
                   QJsonObject{{QStringLiteral("device"), QJsonObject{{QStringLiteral("firmware"), QStringLiteral("1.3.2")},
                                                                      {QStringLiteral("manufacturer"), QStringLiteral("Kivo")},
                                                                      {QStringLiteral("model"), QStringLiteral("CD-100")}}},
                               {QStringLiteral("service"), QJsonObject{{QStringLiteral("version"), QStringLiteral("1.0.9")}}}},
                   0, true);
}

void Simulator::publishDispenserStatus()
{
    const bool up = isUp(QStringLiteral("dispenser"));
    QJsonObject status{{QStringLiteral("service"), up}};
    if (up)
        status.insert(QStringLiteral("device"), QJsonObject{{QStringLiteral("active"), true},
                                                            {QStringLiteral("isJammed"), m_jammed},
                                                            {QStringLiteral("isCartridgeDoorOpen"), m_doorOpen},
                                                            {QStringLiteral("cardInMouth"), m_cardInMouth},
                                                            {QStringLiteral("cardInRfid"), m_cardInRfid},
                                                            {QStringLiteral("cardsInCartridge"), m_cartridge}});
    m_mqtt.publish(DispenserBase + QStringLiteral("/status"), status, 0, true);
}

// ---------------------------------------------------------------- inspector

void Simulator::onInspectorMessage(const QString &suffix, const QJsonObject &json)
{
    if (!isUp(QStringLiteral("inspector")))
        return;
    if (suffix == QLatin1String("/audio/get")) {
        publishInspectorAudio();
    } else if (suffix == QLatin1String("/audio/set")) {
        const QJsonValue volume = json.value(QStringLiteral("internal")).toObject().value(QStringLiteral("volume"));
        if (volume.isDouble())
            m_volume = qBound(0, volume.toInt(), 100);
        say(QStringLiteral("inspector: volume %1%").arg(m_volume));
        publishInspectorAudio();
    } else if (suffix == QLatin1String("/audio/play")) {
        say(QStringLiteral("inspector: playing %1 on %2")
                .arg(json.value(QStringLiteral("filepath")).toString(), json.value(QStringLiteral("device")).toString()));
    } else if (suffix.startsWith(QLatin1String("/power/reboot/request/"))
               || suffix.startsWith(QLatin1String("/power/shutdown/request/"))) {
        const bool reboot = suffix.startsWith(QLatin1String("/power/reboot"));
        say(QStringLiteral("inspector: the system would %1 now (simulated)").arg(reboot ? QStringLiteral("reboot") : QStringLiteral("power off")));
        QString response = suffix;
        response.replace(QLatin1String("/request/"), QLatin1String("/response/"));
        m_mqtt.publish(InspectorBase + response, QJsonObject{{QStringLiteral("completed"), true}}, 1);
    } else if (suffix == QLatin1String("/stats/memory/get")) {
        m_mqtt.publish(InspectorBase + QStringLiteral("/stats/memory"),
                       QJsonObject{{QStringLiteral("total"), 2048000}, {QStringLiteral("free"), 1220000}, {QStringLiteral("available"), 1480000}});
    } else if (suffix == QLatin1String("/stats/cpu/get")) {
        m_mqtt.publish(InspectorBase + QStringLiteral("/stats/cpu"),
                       QJsonObject{{QStringLiteral("usage"), 7 + QRandomGenerator::global()->bounded(20)}, {QStringLiteral("cores"), 4}});
    } else if (suffix == QLatin1String("/stats/disk/get")) {
        m_mqtt.publish(InspectorBase + QStringLiteral("/stats/disk"),
                       QJsonObject{{QStringLiteral("/"), QJsonObject{{QStringLiteral("total"), 7600000}, {QStringLiteral("free"), 4100000}}}});
    } else if (suffix == QLatin1String("/status/get")) {
        publishInspectorStatus();
    } else if (suffix == QLatin1String("/info/get")) {
        publishInspectorInfo();
    }
}

void Simulator::publishInspectorInfo()
{
    m_mqtt.publish(InspectorBase + QStringLiteral("/info"),
                   QJsonObject{{QStringLiteral("service"), QJsonObject{{QStringLiteral("version"), QStringLiteral("1.2.3")}}}}, 0, true);
}

void Simulator::publishInspectorStatus()
{
    m_mqtt.publish(InspectorBase + QStringLiteral("/status"), QJsonObject{{QStringLiteral("service"), isUp(QStringLiteral("inspector"))}}, 0, true);
}

void Simulator::publishInspectorAudio()
{
    m_mqtt.publish(InspectorBase + QStringLiteral("/audio"),
                   QJsonObject{{QStringLiteral("internal"), QJsonObject{{QStringLiteral("volume"), m_volume}}}});
}

// ---------------------------------------------------------------- network

void Simulator::onNetworkMessage(const QString &suffix, const QJsonObject &json)
{
    if (!isUp(QStringLiteral("network")))
        return;
    if (suffix == QLatin1String("/ethernet/state/get")) {
        publishEthernetState();
    } else if (suffix == QLatin1String("/ethernet/config/get")) {
        publishEthernetConfig();
    } else if (suffix == QLatin1String("/ethernet/config/set")) {
        const QString method = json.value(QStringLiteral("method")).toString();
        if (method != QLatin1String("manual") && method != QLatin1String("auto")) {
            say(QStringLiteral("network: ERROR: unknown method \"%1\"; configuration unchanged").arg(method));
            QTimer::singleShot(300, this, &Simulator::publishEthernetConfig);
            return;
        }
        m_ethConfig.insert(QStringLiteral("method"), method);
        for (const char *key : {"address", "netmask", "gateway", "dns0", "dns1"})
            m_ethConfig.insert(QLatin1String(key), method == QLatin1String("manual") ? json.value(QLatin1String(key)).toString() : QString());
        say(QStringLiteral("network: eth0 %1 %2").arg(method, m_ethConfig.value(QStringLiteral("address")).toString()));
        // The interface comes up again with its new addresses a moment later.
        QTimer::singleShot(300, this, &Simulator::publishEthernetConfig);
        QTimer::singleShot(1000, this, [this] {
            publishEthernetState();
            publishNetworkStatus();
        });
    } else if (suffix == QLatin1String("/status/get")) {
        publishNetworkStatus();
    } else if (suffix == QLatin1String("/info/get")) {
        publishNetworkInfo();
    }
}

QJsonObject Simulator::liveIpv4() const
{
    if (m_ethConfig.value(QStringLiteral("method")).toString() == QLatin1String("manual")) {
        QJsonObject ipv4 = m_ethConfig;
        ipv4.remove(QStringLiteral("interface"));
        ipv4.remove(QStringLiteral("method"));
        return ipv4;
    }
    return {{QStringLiteral("address"), QStringLiteral("192.168.1.77")},
            {QStringLiteral("netmask"), QStringLiteral("255.255.255.0")},
            {QStringLiteral("gateway"), QStringLiteral("192.168.1.1")},
            {QStringLiteral("dns0"), QStringLiteral("192.168.1.1")},
            {QStringLiteral("dns1"), QString()}};
}

void Simulator::publishNetworkInfo()
{
    m_mqtt.publish(NetworkBase + QStringLiteral("/info"),
                   QJsonObject{{QStringLiteral("service"), QJsonObject{{QStringLiteral("version"), QStringLiteral("0.9.4")}}}}, 0, true);
}

void Simulator::publishNetworkStatus()
{
    const bool up = isUp(QStringLiteral("network"));
    QJsonObject status{{QStringLiteral("service"), up}};
    if (up) {
        status.insert(QStringLiteral("stateStr"), QStringLiteral("connected"));
        status.insert(QStringLiteral("connectivityStr"), QStringLiteral("full"));
        status.insert(QStringLiteral("hostname"), QStringLiteral("ltxg-0042"));
        status.insert(QStringLiteral("primaryConnection"), QJsonObject{{QStringLiteral("interface"), QStringLiteral("eth0")},
                                                                      {QStringLiteral("stateStr"), QStringLiteral("activated")},
                                                                      {QStringLiteral("typeStr"), QStringLiteral("ethernet")},
                                                                      {QStringLiteral("ipv4"), liveIpv4()}});
    }
    m_mqtt.publish(NetworkBase + QStringLiteral("/status"), status, 0, true);
}

void Simulator::publishEthernetState()
{
    m_mqtt.publish(NetworkBase + QStringLiteral("/ethernet/state"),
                   QJsonObject{{QStringLiteral("interface"), QStringLiteral("eth0")},
                               {QStringLiteral("typeStr"), QStringLiteral("ethernet")},
                               {QStringLiteral("stateStr"), QStringLiteral("connected")},
                               {QStringLiteral("reasonStr"), QStringLiteral("none")},
                               {QStringLiteral("mac"), QStringLiteral("00:1A:2B:3C:4D:5E")},
                               {QStringLiteral("ipv4"), liveIpv4()}});
}

void Simulator::publishEthernetConfig()
{
    m_mqtt.publish(NetworkBase + QStringLiteral("/ethernet/config"), m_ethConfig);
}

// ---------------------------------------------------------------- device: clock and update

void Simulator::onDeviceMessage(const QString &suffix, const QJsonObject &json)
{
    if (!isUp(QStringLiteral("device")))
        return;
    if (suffix == QLatin1String("/status/get")) {
        publishDeviceStatus();
    } else if (suffix == QLatin1String("/clock/ntp/status/get")) {
        publishNtpStatus();
    } else if (suffix == QLatin1String("/clock/ntp/config/get")) {
        publishNtpConfig();
    } else if (suffix == QLatin1String("/clock/ntp/config/set")) {
        if (json.value(QStringLiteral("enabled")).isBool())
            m_ntpEnabled = json.value(QStringLiteral("enabled")).toBool();
        if (json.value(QStringLiteral("server")).isString())
            m_ntpServer = json.value(QStringLiteral("server")).toString();
        m_ntpSynced = m_ntpEnabled && !m_ntpServer.isEmpty();
        say(QStringLiteral("device: NTP %1, server %2").arg(m_ntpEnabled ? QStringLiteral("on") : QStringLiteral("off"), m_ntpServer));
        publishNtpConfig();
        publishNtpStatus();
    } else if (suffix == QLatin1String("/clock/ntp/sync")) {
        say(QStringLiteral("device: NTP sync"));
        m_ntpSynced = false;
        publishNtpStatus();
        QTimer::singleShot(1500, this, [this] {
            m_ntpSynced = m_ntpEnabled && !m_ntpServer.isEmpty();
            publishNtpStatus();
        });
    } else if (suffix == QLatin1String("/software/check")) {
        // A newer version is on the server until it is installed.
        if (m_updating || !m_swPending.isEmpty() || m_swCurrent == QLatin1String("1.5.0")) {
            say(QStringLiteral("device: update check, nothing new"));
            return;
        }
        say(QStringLiteral("device: update check, 1.5.0 found"));
        m_updating = true;
        QTimer::singleShot(800, this, [this] { runUpdateSteps(QStringLiteral("download"), 1); });
    } else if (suffix == QLatin1String("/update/software/install")) {
        if (m_updating || m_swPending.isEmpty()) {
            say(QStringLiteral("device: nothing to install"));
            return;
        }
        say(QStringLiteral("device: installing %1").arg(m_swPending));
        m_updating = true;
        QTimer::singleShot(300, this, [this] { runUpdateSteps(QStringLiteral("install"), 0); });
    }
}

void Simulator::runUpdateSteps(const QString &kind, int step)
{
    const bool download = kind == QLatin1String("download");
    const int steps = download ? 5 : 4;
    const QString version = download ? QStringLiteral("1.5.0") : m_swPending;
    if (step > steps) {
        m_updating = false;
        if (download) {
            m_swPending = version;
        } else {
            m_swCurrent = m_swPending;
            m_swPending.clear();
        }
        m_mqtt.publish(DeviceBase + QStringLiteral("/update/software/status"),
                       QJsonObject{{QStringLiteral("current"), m_swCurrent}, {QStringLiteral("pending"), m_swPending}});
        publishDeviceStatus();
        say(QStringLiteral("device: %1 done").arg(download ? QStringLiteral("download") : QStringLiteral("installation")));
        return;
    }
    // A slash in the text means downloading to the terminal.
    const QString message = download ? QStringLiteral("Downloading %1 (%2/%3)").arg(version).arg(step).arg(steps)
                                     : QStringLiteral("Installing %1").arg(version);
    m_mqtt.publish(DeviceBase + QStringLiteral("/update/software/progress"),
                   QJsonObject{{QStringLiteral("message"), message},
                               {QStringLiteral("progress"), step * 100 / steps},
                               {QStringLiteral("version"), version}});
    QTimer::singleShot(500, this, [this, kind, step] { runUpdateSteps(kind, step + 1); });
}

void Simulator::publishDeviceStatus()
{
    const bool up = isUp(QStringLiteral("device"));
    QJsonObject status{{QStringLiteral("service"), up}};
    if (up)
        status.insert(QStringLiteral("update"),
                      QJsonObject{{QStringLiteral("software"), QJsonObject{{QStringLiteral("current"), m_swCurrent},
                                                                           {QStringLiteral("pending"), m_swPending}}}});
    m_mqtt.publish(DeviceBase + QStringLiteral("/status"), status, 0, true);
}

void Simulator::publishNtpStatus()
{
    m_mqtt.publish(DeviceBase + QStringLiteral("/clock/ntp/status"),
                   QJsonObject{{QStringLiteral("enabled"), m_ntpEnabled}, {QStringLiteral("synced"), m_ntpSynced}});
}

void Simulator::publishNtpConfig()
{
    m_mqtt.publish(DeviceBase + QStringLiteral("/clock/ntp/config"),
                   QJsonObject{{QStringLiteral("enabled"), m_ntpEnabled}, {QStringLiteral("server"), m_ntpServer}});
}
