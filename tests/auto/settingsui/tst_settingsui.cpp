#include "Config.h"
#include "Diagnostics.h"
#include "Event.h"
#include "EventManager.h"
#include "GUIManager.h"
#include "QuickItems.h"
#include "UiTestBed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

// The maintenance settings area on the real window and the real manager,
// with a broker and a peer standing in for the validation service.
class tst_SettingsUi : public QObject
{
    Q_OBJECT

private:
    UiTestBed m_bed;
    GUIManager *m_gui = nullptr;
    LogRecorder *m_log = nullptr;
    MqttPeer *m_service = nullptr;
    QQuickWindow *m_window = nullptr;

    QObject *find(const QString &name) const { return m_bed.find(name); }
    QQuickItem *item(const QString &name) const { return m_bed.item(name); }
    QQuickItem *stack() const { return item("settingsStack"); }
    QString title() const { return item("settingsTitle")->property("text").toString(); }
    QString textOf(const QString &name) const { return find(name)->property("text").toString(); }

    // Taps an item once it is visible and no transition moves it.
    void click(const QString &name)
    {
        QQuickItem *target = nullptr;
        QTRY_VERIFY2((target = item(name)) && target->isVisible() && !stack()->property("busy").toBool(),
                     qPrintable(name));
        QVERIFY2(target->width() >= 48 && target->height() >= 48, qPrintable(name));
        // Scrolled into the middle of the view, as a finger would.
        for (QQuickItem *view = target->parentItem(); view; view = view->parentItem()) {
            if (!view->inherits("QQuickFlickable"))
                continue;
            const auto *content = view->property("contentItem").value<QQuickItem *>();
            const qreal top = target->mapToItem(content, QPointF(0, 0)).y();
            const qreal bottom = qMax(0.0, view->property("contentHeight").toReal() - view->height());
            view->setProperty("contentY", qBound(0.0, top - (view->height() - target->height()) / 2, bottom));
        }
        QTest::qWait(300); // pop-up enter transitions
        const QPointF centre(target->width() / 2, target->height() / 2);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, target->mapToScene(centre).toPoint());
    }

    void closePopup(const QString &name)
    {
        click(name + "Close");
        QTRY_VERIFY(!find(name)->property("visible").toBool());
    }

    void chooseFromMenu(const QString &entry)
    {
        click("settingsMenuButton");
        QTRY_VERIFY(find("settingsMenu")->property("opened").toBool());
        click(entry);
    }

    void openSection(const QString &title)
    {
        click("section" + QString(title).remove(' '));
        QTRY_COMPARE(this->title(), title);
        QTRY_VERIFY(!stack()->property("busy").toBool());
    }

    void publishStatus(bool barcodeEnabled)
    {
        const QJsonObject barcode{{"active", true}, {"enabled", barcodeEnabled}};
        const QJsonObject status{{"service", true},
                                 {"device", QJsonObject{{"barcode", barcode}}},
                                 {"state", QJsonObject{{"init", true}}}};
        // Retained, as the service does: the UI may still be subscribing.
        QVERIFY(m_service->publish("kivo/blm/status", QJsonDocument(status).toJson(), 1, true));
    }

    // The event rows on screen, top to bottom: name, a blank, time.
    QStringList eventRows() const
    {
        QMap<qreal, QString> rows;
        QQuickItem *list = item("eventList");
        for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems()) {
            if (row->isVisible() && findNamed(row, "eventName"))
                rows.insert(row->y(), findNamed(row, "eventName")->property("text").toString() + ' '
                                          + findNamed(row, "eventTime")->property("text").toString());
        }
        return rows.values();
    }

    QObject *context(const char *name) const
    {
        return qmlEngine(m_window)->rootContext()->contextProperty(name).value<QObject *>();
    }
    QObject *validator() const { return context("validatorManager"); }
    EventManager *eventLog() const { return qobject_cast<EventManager *>(context("eventLogManager")); }

private slots:
    void initTestCase() { UiTestBed::initTestCase(); }

    // Logged in, on the section list, with the validation service
    // initialising (so that a logout has a screen to go to).
    void init()
    {
        QVERIFY(m_bed.start([this](GUIManager &gui) { gui.diagnostics()->setReportDirectory(m_bed.dir->path()); }));
        m_gui = m_bed.gui.get();
        m_log = m_bed.log.get();
        m_service = m_bed.peer.get();
        m_window = m_bed.window;

        QTRY_VERIFY(m_log->contains("Connected to MQTT broker"));
        publishStatus(false);
        QTRY_COMPARE(validator()->property("status").toString(), QStringLiteral("init"));
        m_gui->settingsLoginRequest("3917");
        m_gui->setMaintenanceScreen();
        QCOMPARE(m_window->property("currentScreen").toString(), QStringLiteral("Settings"));
        QTRY_COMPARE(title(), QStringLiteral("Settings"));
        m_service->clear();
    }

    void cleanup()
    {
        // Taking the window down with a page open must be quiet too.
        m_window = nullptr;
        const QStringList problems = m_bed.stop();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void navigation()
    {
        const QStringList titles = {"Validator", "Diagnostics", "Region", "Audio", "Display", "Network", "Update", "Event Log"};
        const QVariantList sections = stack()->parent()->property("sections").toList();
        QCOMPARE(sections.size(), titles.size());
        for (int i = 0; i < titles.size(); ++i) {
            QCOMPARE(sections.at(i).toMap().value("title").toString(), titles.at(i));
            QQuickItem *delegate = item("section" + QString(titles.at(i)).remove(' '));
            QVERIFY2(delegate && delegate->isVisible(), qPrintable(titles.at(i)));
            QVERIFY(delegate->width() >= 48 && delegate->height() >= 48);
        }
        QCOMPARE(sections.at(2).toMap().value("description").toString(), QStringLiteral("Date, time and languange settings"));
        QCOMPARE(sections.at(6).toMap().value("description").toString(), QStringLiteral("Check for software and sytem updates"));
        QVERIFY(!item("settingsBackButton")->isEnabled());

        // Each page opens by a tap and the tool bar follows it; leaving the
        // screen and coming back shows the list again.
        QVariant opened;
        QVERIFY(QMetaObject::invokeMethod(stack()->parent(), "openSection", Q_RETURN_ARG(QVariant, opened),
                                          Q_ARG(QVariant, "Nope")));
        QCOMPARE(opened.toBool(), false);

        openSection("Validator");
        QCOMPARE(textOf("validatorStatusValue"), QStringLiteral("init"));
        QCOMPARE(textOf("validatorDeviceIdValue"), QStringLiteral("C12345678"));
        QVERIFY(item("validatorNoSam")->isVisible());
        click("validatorProvisionButton");
        QTRY_VERIFY(find("provisionPopup")->property("opened").toBool());
        QCOMPARE(textOf("provisionPopupDeviceIdValue"), QStringLiteral("C12345678"));
        closePopup("provisionPopup");
        click("validatorConfigButton");
        QTRY_COMPARE(title(), QStringLiteral("Validator configuration"));
        click("settingsBackButton");
        QTRY_COMPARE(title(), QStringLiteral("Validator"));
        click("settingsBackButton");
        QTRY_COMPARE(title(), QStringLiteral("Settings"));

        openSection("Event Log");
        m_gui->setScreen("Busy");
        m_gui->setMaintenanceScreen();
        QTRY_COMPARE(title(), QStringLiteral("Settings"));
        QCOMPARE(stack()->property("depth").toInt(), 1);
        // The list is really there again, not faded out by the page pushed
        // over it before.
        QQuickItem *list = stack()->property("currentItem").value<QQuickItem *>();
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->opacity(), 1.0);
    }

    void validatorConfig()
    {
        QVERIFY(m_service->publish("kivo/blm/config",
                                   "{\"blm\": {\"obu_host\": \"obu.local\", \"obu_port\": \"1883\"},"
                                   " \"validator\": {\"passbackTime\": \"30\", \"qr_passback\": \"true\"}}"));
        openSection("Validator");
        click("validatorConfigButton");
        QTRY_COMPARE(textOf("configObcUrlField"), QStringLiteral("mqtt://obu.local:1883"));
        QCOMPARE(find("configPassback")->property("value").toInt(), 30);
        QVERIFY(find("configPassbackQr")->property("checked").toBool());

        // A bad address is refused on the spot and nothing goes out.
        for (const char *bad : {"obu.local", "mqtt://", "mqtt://obu.local:70000", "mqtt://a b"}) {
            find("configObcUrlField")->setProperty("text", QString::fromLatin1(bad));
            click("configSaveButton");
            QTRY_COMPARE(find("configObcUrl")->property("error").toString(), QStringLiteral("Invalid OBC URL"));
        }
        QTest::qWait(300);
        QCOMPARE(m_service->messageCount("kivo/blm/config/set"), 0);

        find("configObcUrlField")->setProperty("text", "mqtt://tech:secret@10.0.0.2:1884");
        find("configPassback")->setProperty("value", 45);
        find("configShutdownDelay")->setProperty("value", 120);
        click("configSaveButton");
        const auto set = m_service->waitForMessage("kivo/blm/config/set");
        QVERIFY(set);
        const QJsonObject saved = QJsonDocument::fromJson(set->payload).object();
        QCOMPARE(saved["blm"].toObject(), (QJsonObject{{"obu_host", "10.0.0.2"}, {"obu_port", 1884},
                                                       {"obu_username", "tech"}, {"obu_password", "secret"}}));
        QCOMPARE(saved["validator"].toObject(), (QJsonObject{{"passbackTime", 45}, {"qr_passback", true}}));
        QCOMPARE(m_gui->shutdownDelaySec(), 120);
        QCOMPARE(textOf("configResult"), QStringLiteral("Saved"));

        // Leaving asks the service for its configuration again.
        click("settingsBackButton");
        QVERIFY(m_service->waitForMessage("kivo/blm/config/get"));
    }

    void menuConfirmations()
    {
        chooseFromMenu("menuShutdown");
        QObject *confirm = find("settingsConfirmPopup");
        QTRY_VERIFY(confirm->property("opened").toBool());
        QCOMPARE(confirm->property("title").toString(), QStringLiteral("Are you sure?"));
        QCOMPARE(textOf("settingsConfirmPopupText"), QStringLiteral("Shutdown"));
        click("settingsConfirmPopupCancel");
        QTRY_VERIFY(!confirm->property("visible").toBool());
        QTest::qWait(300);
        QCOMPARE(m_gui->screen(), QStringLiteral("Settings"));
        QVERIFY(!m_log->contains("Shutting down"));

        chooseFromMenu("menuReboot");
        QTRY_VERIFY(confirm->property("opened").toBool());
        QCOMPARE(textOf("settingsConfirmPopupText"), QStringLiteral("Reboot"));
        click("settingsConfirmPopupOk");
        QTRY_COMPARE(m_gui->screen(), QStringLiteral("Busy"));
        QCOMPARE(m_gui->message(), QStringLiteral("Rebooting"));
        QVERIFY(m_service->waitForMessage("kivo/inspector/#"));

        // Back in, Logout ends the session.
        m_gui->setMaintenanceScreen();
        chooseFromMenu("menuLogout");
        QTRY_COMPARE(m_gui->screen(), QStringLiteral("Busy"));
        QVERIFY(m_log->contains("User logged-out : KIVO, Admin"));
    }

    // The reader reads only while the pop-up waits for a code; a maintenance
    // code applied meanwhile is listed there.
    void scanConfigQr()
    {
        chooseFromMenu("menuScanConfig");
        QObject *popup = find("scanConfigPopup");
        QTRY_VERIFY(popup->property("opened").toBool());
        QCOMPARE(popup->property("title").toString(), QStringLiteral("Scan Configuration QR code"));
        QVERIFY(m_service->waitForMessage("kivo/barcode/enable"));
        QVERIFY(item("scanConfigHint")->isVisible());

        publishStatus(true);
        QTRY_VERIFY(validator()->property("barcode").value<QObject *>()->property("enabled").toBool());
        QVERIFY(m_service->publish("kivo/blm/barcode/maintenance/scanned",
                                   "{\"validator\": {\"obc\": \"mqtt://obu.depot:1883\"}}"));
        QTRY_VERIFY(item("scanConfigResult")->isVisible());
        QCOMPARE(textOf("scanConfigResult"), QStringLiteral("CONFIGURATION APPLIED\nOBC : mqtt://obu.depot:1883"));
        QVERIFY(!item("scanConfigHint")->isVisible());

        closePopup("scanConfigPopup");
        QVERIFY(m_service->waitForMessage("kivo/barcode/disable"));
    }

    void eventLogFilters()
    {
        const QDateTime now = QDateTime::currentDateTime();
        eventLog()->push(new Event("Board", "Ignition on", "", now.addSecs(-90 * 60)));
        eventLog()->push(new Event("Board", "Ignition off", "", now.addDays(-3)));
        eventLog()->push(new Event("General", "Note", "line one\nline two", now.addDays(-40)));
        eventLog()->applyFilter(QStringLiteral("stale filter"));
        const QString ignitionOn = "Ignition on " + now.addSecs(-90 * 60).toString("dd-MMM-yy hh:mm");
        const QString ignitionOff = "Ignition off " + now.addDays(-3).toString("dd-MMM-yy hh:mm");
        openSection("Event Log");
        QQuickItem *list = item("eventList");
        const int all = eventLog()->data().value<QList<QObject *>>().size();
        QVERIFY(all >= 4);
        QTRY_COMPARE(list->property("count").toInt(), all);

        QObject *period = find("eventPeriod");
        auto choosePeriod = [&](const QString &name) {
            const int index = period->property("model").toStringList().indexOf(name);
            QVERIFY2(index >= 0, qPrintable(name));
            period->setProperty("currentIndex", index);
            QMetaObject::invokeMethod(period, "activated", Q_ARG(int, index));
        };
        QCOMPARE(period->property("model").toStringList(),
                 (QStringList{"All history", "Last hour", "Last 2 hours", "Today", "Yesterday", "Last week", "Last month"}));

        find("eventSearchField")->setProperty("text", "IGN");
        QVERIFY(m_log->contains("Filtering : name=IGN"));
        QTRY_COMPARE(list->property("count").toInt(), 2);
        choosePeriod("Last 2 hours");
        QVERIFY(m_log->contains("Filtering (period) : Last 2 hours"));
        QTRY_COMPARE(eventRows(), QStringList{ignitionOn});
        choosePeriod("Last hour");
        QTRY_COMPARE(list->property("count").toInt(), 0);
        QVERIFY(item("eventListEmpty")->isVisible());
        choosePeriod("All history");
        QTRY_COMPARE(eventRows(), (QStringList{ignitionOn, ignitionOff}));

        // The category is picked out on the page.
        find("eventSearchField")->setProperty("text", "");
        QObject *category = find("eventCategory");
        category->setProperty("currentIndex", 2);
        QMetaObject::invokeMethod(category, "activated", Q_ARG(int, 2));
        QTRY_COMPARE(eventRows(), (QStringList{ignitionOn, ignitionOff}));
    }

    void diagnosticsPage()
    {
        Diagnostics *diagnostics = m_gui->diagnostics();
        openSection("Diagnostics");
        QVERIFY(m_log->contains("Starting Diagnostic check (interval=1 sec)"));
        QTRY_COMPARE(textOf("diag_usbHubValue"), diagnostics->usbHub());
        QCOMPARE(textOf("diag_boardServiceValue"), QStringLiteral("ERROR"));
        QCOMPARE(textOf("diag_buzzerValue"), QStringLiteral("-"));

        click("diagOk_buzzer");
        QTRY_COMPARE(diagnostics->buzzer(), QStringLiteral("OK"));
        click("diagError_leds");
        QTRY_COMPARE(diagnostics->leds(), QStringLiteral("ERROR"));
        QCOMPARE(textOf("diag_buzzerValue"), QStringLiteral("OK"));

        // A card shown to the reader passes the card scan.
        QVERIFY(m_service->publish("kivo/rfid/card/found", "{\"uid\": \"04A1B2\", \"type\": 8}"));
        QTRY_COMPARE(diagnostics->cardScan(), QStringLiteral("OK"));

        click("diagnosticsFinishButton");
        QObject *report = find("reportPopup");
        QTRY_VERIFY(report->property("opened").toBool());
        QVERIFY(textOf("reportMessage").startsWith("Test report saved successfully:\n"));
        QTRY_COMPARE(find("reportQrImage")->property("status").toInt(), 1); // Image.Ready
        closePopup("reportPopup");

        // A report that cannot be written says so and shows no code.
        diagnostics->setReportDirectory(m_bed.dir->filePath("missing/dir"));
        click("diagnosticsFinishButton");
        QTRY_VERIFY(report->property("opened").toBool());
        QVERIFY(textOf("reportMessage").startsWith("Could not save Test Report\nERROR: "));
        QVERIFY(!item("reportQr")->isVisible());
        closePopup("reportPopup");

        QVERIFY(!m_log->contains("Stopping Diagnostic check"));
        click("settingsBackButton");
        QTRY_VERIFY(m_log->contains("Stopping Diagnostic check"));
    }
};

QTEST_MAIN(tst_SettingsUi)
#include "tst_settingsui.moc"
