#include "Diagnostics.h"
#include "Event.h"
#include "EventManager.h"
#include "QuickItems.h"
#include "UiTestBed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

// The maintenance settings area on the real window and the real manager,
// with a broker and a peer standing in for the validation service.
class tst_SettingsUi : public QObject
{
    Q_OBJECT

private:
    UiTestBed m_bed;
    GUIManager *m_gui = nullptr;
    MqttPeer *m_service = nullptr;

    QObject *find(const QString &name) const { return m_bed.find(name); }
    QQuickItem *item(const QString &name) const { return m_bed.item(name); }
    QQuickItem *stack() const { return item("settingsStack"); }
    QString title() const { return item("settingsTitle")->property("text").toString(); }
    QString textOf(const QString &name) const { return find(name)->property("text").toString(); }
    bool opened(const QString &popup) const { return find(popup) && find(popup)->property("opened").toBool(); }
    QObject *context(const char *name) const
    {
        return qmlEngine(m_bed.window)->rootContext()->contextProperty(name).value<QObject *>();
    }
    void tap(const QString &name) { QVERIFY2(tapNamed(m_bed.window, name), qPrintable(name)); }
    void closePopup(const QString &name)
    {
        tap(name + "Close");
        QTRY_VERIFY(!find(name)->property("visible").toBool());
    }
    void chooseFromMenu(const QString &entry)
    {
        tap("settingsMenuButton");
        QTRY_VERIFY(opened("settingsMenu"));
        tap(entry);
    }
    void choose(const QString &box, int index)
    {
        find(box)->setProperty("currentIndex", index);
        QMetaObject::invokeMethod(find(box), "activated", Q_ARG(int, index));
    }

private slots:
    void initTestCase() { UiTestBed::initTestCase(); }

    // Logged in, on the section list, with the validation service
    // initialising (so that leaving the area has a screen to go to).
    void init()
    {
        QVERIFY(m_bed.start([this](GUIManager &gui) { gui.diagnostics()->setReportDirectory(m_bed.dir->path()); }));
        m_gui = m_bed.gui.get();
        m_service = m_bed.peer.get();
        // Retained, as the service does: the UI may still be subscribing.
        QVERIFY(m_service->publish("kivo/blm/status", R"({"service": true, "state": {"init": true}})", 1, true));
        QTRY_COMPARE(context("validatorManager")->property("status").toString(), QStringLiteral("init"));
        m_gui->settingsLoginRequest("3917");
        m_gui->setMaintenanceScreen();
        QTRY_COMPARE(title(), QStringLiteral("Settings"));
        m_service->clear();
    }

    void cleanup()
    {
        // Taking the window down with a page open must be quiet too.
        const QStringList problems = m_bed.stop();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void sections_data()
    {
        QTest::addColumn<QString>("page");
        for (const char *section : {"Validator", "Diagnostics", "Audio", "Display", "Network", "Update"})
            QTest::newRow(section) << section;
        QTest::newRow("Region") << "Date, time and languange settings";
        QTest::newRow("EventLog") << "Event Log";
    }

    // Each section opens by a tap, its controls large enough for a finger;
    // whoever leaves the area and comes back finds the list again.
    void sections()
    {
        QFETCH(QString, page);
        tap(QStringLiteral("section") + QTest::currentDataTag());
        QTRY_COMPARE(title(), page);
        const QStringList small = smallControls(stack()->property("currentItem").value<QQuickItem *>());
        QVERIFY2(small.isEmpty(), qPrintable(small.join(", ")));
        m_gui->setScreen("Busy");
        m_gui->setMaintenanceScreen();
        QTRY_COMPARE(title(), QStringLiteral("Settings"));
        QCOMPARE(stack()->property("depth").toInt(), 1);
        QCOMPARE(stack()->property("currentItem").value<QQuickItem *>()->opacity(), 1.0);
    }

    void validatorConfig()
    {
        QVERIFY(m_service->publish("kivo/blm/config", R"({"blm": {"obu_host": "obu.local", "obu_port": "1883"},)"
                                                      R"( "validator": {"qr_passback": "true"}})"));
        tap("sectionValidator");
        tap("validatorConfigButton");
        QTRY_COMPARE(textOf("configObcUrlField"), QStringLiteral("mqtt://obu.local:1883"));
        // A bad address is refused on the spot and nothing goes out.
        for (const char *bad : {"obu.local", "mqtt://", "mqtt://obu.local:70000", "mqtt://a b"}) {
            find("configObcUrlField")->setProperty("text", QString::fromLatin1(bad));
            tap("configSaveButton");
            QTRY_COMPARE(find("configObcUrl")->property("error").toString(), QStringLiteral("Invalid OBC URL"));
        }
        find("configObcUrlField")->setProperty("text", "mqtt://tech:secret@10.0.0.2:1884");
        find("configPassback")->setProperty("value", 45);
        find("configShutdownDelay")->setProperty("value", 120);
        tap("configSaveButton");
        const auto set = m_service->waitForMessage("kivo/blm/config/set");
        QVERIFY(set);
        QCOMPARE(m_service->messageCount("kivo/blm/config/set"), 1);
        const QJsonObject saved = QJsonDocument::fromJson(set->payload).object();
        QCOMPARE(saved["blm"].toObject(), (QJsonObject{{"obu_host", "10.0.0.2"}, {"obu_port", 1884},
                                                       {"obu_username", "tech"}, {"obu_password", "secret"}}));
        QCOMPARE(saved["validator"].toObject(), (QJsonObject{{"passbackTime", 45}, {"qr_passback", true}}));
        QCOMPARE(m_gui->shutdownDelaySec(), 120);
        // Leaving asks the service for its configuration again.
        tap("settingsBackButton");
        QVERIFY(m_service->waitForMessage("kivo/blm/config/get"));
    }

    void menu_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("answer"); // on the confirmation, if one asks
        QTest::addColumn<QString>("request"); // to the power service
        QTest::newRow("shutdown cancelled") << "menuShutdown" << "Cancel" << "";
        QTest::newRow("shutdown") << "menuShutdown" << "Ok" << "kivo/inspector/power/shutdown/request/1";
        QTest::newRow("reboot") << "menuReboot" << "Ok" << "kivo/inspector/power/reboot/request/1";
        QTest::newRow("logout") << "menuLogout" << "" << "";
    }

    void menu()
    {
        QFETCH(QString, entry);
        QFETCH(QString, answer);
        QFETCH(QString, request);
        chooseFromMenu(entry);
        if (!answer.isEmpty()) {
            QTRY_VERIFY(opened("settingsConfirmPopup"));
            QCOMPARE(m_gui->screen(), QStringLiteral("Settings"));
            tap("settingsConfirmPopup" + answer);
        }
        QTRY_COMPARE(m_gui->screen(), QString(answer == "Cancel" ? "Settings" : "Busy"));
        if (!request.isEmpty())
            QVERIFY(m_service->waitForMessage(request));
        // A logout ends the session: the way back asks for the PIN.
        if (answer.isEmpty()) {
            m_gui->setMaintenanceScreen();
            QCOMPARE(m_gui->screen(), QStringLiteral("Login"));
        }
    }

    // The reader reads only while the pop-up waits for a code; a maintenance
    // code applied meanwhile is listed there.
    void scanConfigQr()
    {
        chooseFromMenu("menuScanConfig");
        QTRY_VERIFY(opened("scanConfigPopup"));
        QVERIFY(m_service->waitForMessage("kivo/barcode/enable"));
        QVERIFY(m_service->publish("kivo/blm/status", R"({"device": {"barcode": {"enabled": true}}})"));
        QTRY_VERIFY(context("validatorManager")->property("barcode").value<QObject *>()->property("enabled").toBool());
        QVERIFY(m_service->publish("kivo/blm/barcode/maintenance/scanned",
                                   "{\"validator\": {\"obc\": \"mqtt://obu.depot:1883\"}}"));
        QTRY_VERIFY(item("scanConfigResult")->isVisible());
        QVERIFY(textOf("scanConfigResult").endsWith("\nOBC : mqtt://obu.depot:1883"));
        closePopup("scanConfigPopup");
        QVERIFY(m_service->waitForMessage("kivo/barcode/disable"));
    }

    void eventLog()
    {
        auto *events = qobject_cast<EventManager *>(context("eventLogManager"));
        const QDateTime now = QDateTime::currentDateTime();
        events->push(new Event("Board", "Ignition on", "", now.addSecs(-90 * 60)));
        events->push(new Event("Board", "Ignition off", "", now.addDays(-3)));
        // A filter left from an earlier visit hides nothing on a fresh page.
        events->applyFilter(QStringLiteral("stale filter"));
        tap("sectionEventLog");
        QQuickItem *list = item("eventList");
        QTRY_COMPARE(list->property("count").toInt(), events->data().value<QList<QObject *>>().size());
        QVERIFY(list->property("count").toInt() >= 3);
        find("eventSearchField")->setProperty("text", "IGN");
        QTRY_COMPARE(list->property("count").toInt(), 2);
        choose("eventPeriod", 2); // last 2 hours
        QTRY_COMPARE(list->property("count").toInt(), 1);
        QTRY_COMPARE(textOf("eventTime"), now.addSecs(-90 * 60).toString("dd-MMM-yy hh:mm"));
        choose("eventPeriod", 1); // last hour
        QTRY_VERIFY(item("eventListEmpty")->isVisible());
        // The category is picked out on the page.
        choose("eventPeriod", 0);
        find("eventSearchField")->setProperty("text", "");
        choose("eventCategory", 2); // Board
        QTRY_COMPARE(list->property("count").toInt(), 2);
    }

    void diagnostics()
    {
        Diagnostics *diagnostics = m_gui->diagnostics();
        tap("sectionDiagnostics");
        tap("diagOk_buzzer");
        QTRY_COMPARE(diagnostics->buzzer(), QStringLiteral("OK"));
        tap("diagError_leds");
        QTRY_COMPARE(diagnostics->leds(), QStringLiteral("ERROR"));
        // A card shown to the reader passes the card scan.
        QVERIFY(m_service->publish("kivo/rfid/card/found", R"({"uid": "04A1B2", "type": 8})"));
        QTRY_COMPARE(diagnostics->cardScan(), QStringLiteral("OK"));

        tap("diagnosticsFinishButton");
        QTRY_VERIFY(opened("reportPopup"));
        QVERIFY(textOf("reportMessage").startsWith("Test report saved successfully:\n"));
        QTRY_COMPARE(find("reportQrImage")->property("status").toInt(), 1); // Image.Ready
        closePopup("reportPopup");
        // A report that cannot be written says so and shows no code.
        diagnostics->setReportDirectory(m_bed.dir->filePath("missing/dir"));
        tap("diagnosticsFinishButton");
        QTRY_VERIFY(opened("reportPopup"));
        QVERIFY(textOf("reportMessage").startsWith("Could not save Test Report\nERROR: "));
        QVERIFY(!item("reportQr")->isVisible());
        closePopup("reportPopup");
    }
};

QTEST_MAIN(tst_SettingsUi)
#include "tst_settingsui.moc"
