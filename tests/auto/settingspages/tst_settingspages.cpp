#include "UiTestBed.h"

#include <QtTest>

// The pages of the maintenance area in the real window, on the real GUI
// manager and a real broker, with a peer that plays the device services.
class tst_SettingsPages : public QObject
{
    Q_OBJECT

private:
    UiTestBed m_bed;

private slots:
    void initTestCase() { UiTestBed::initTestCase(); }

    void init()
    {
        QVERIFY(m_bed.start());
        QVERIFY(m_bed.peer->waitForMessage("kivo/ui/info")); // sent after subscribing
        m_bed.gui->settingsLoginRequest("3917");
        m_bed.gui->setMaintenanceScreen();
        QTRY_VERIFY_WITH_TIMEOUT(m_bed.value("settingsStack.visible").toBool(), 30000);
    }

    // The pages stay open: taking the window down must be quiet too.
    void cleanup() { QCOMPARE(m_bed.stop().join('\n'), QString()); }

    // A touch on each control reaches its service, or the manager, with the
    // chosen value; a form sends only sound values.
    void controls()
    {
        const auto open = [](const char *name) { return QString("pageSettings.item.openSection(%1)").arg(name); };
        m_bed.walk({
            {open("Display"), "brightnessSlider", "kivo/board/display/set", R"({"brightness": 50})"},
            {"brightnessModeSwitch", "kivo/board/display/set", R"({"mode": "auto"})"},
            {"showCursorSwitch", "manager.showCursor", "false"},
            {"displayOffSpinBox@0.9", "manager.displayOffMin", "4"},
            {open("Audio"), "audioSwitch", "kivo/board/audio/set", R"({"mute": true})"},
            {"volumeSlider", "kivo/inspector/audio/set", R"({"internal": {"volume": 50}})"},
            {"testSoundButton", "kivo/inspector/audio/play",
             R"({"device": "internal", "filepath": "/opt/kivo/ltxgterminalui/Valid.wav"})"},
            {open("Region"), "ntpSyncButton", "kivo/device/clock/ntp/sync", ""},
            {R"(kivo/device/clock/ntp/config {"enabled": true, "server": "pool.ntp.org"})", "ntpServerField.text",
             "pool.ntp.org"},
            {"ntpServerField.text=ntp bad;host", "ntpServerApply.enabled", "false"},
            {"ntpServerField.text=time.example.org", "ntpServerApply", "kivo/device/clock/ntp/config/set",
             R"({"enabled": true, "server": "time.example.org"})"},
            {open("Update"), "updateCheckButton", "kivo/device/software/check", ""},
            {R"(kivo/device/status {"update": {"software": {"pending": "1.1.0"}}})", "updateInstallButton.enabled",
             "true"},
            // Installing asks first.
            {"updateInstallButton", "updateInstallPopupOk.visible", "true"},
            {"updateInstallPopupOk", "kivo/device/update/software/install", ""},
            {R"(kivo/device/update/software/progress {"message": "Fetching 3/10", "progress": 30})",
             "updateProgressPercent.text", "30%"},
            {"updateInstallButton.enabled", "false"},
            {open("Network"), R"(kivo/network/ethernet/config {"interface": "eth0", "method": "auto"})",
             R"(kivo/network/ethernet/state {"interface": "eth0", "stateStr": "connected", "ipv4":)"
             R"( {"address": "10.1.2.3", "netmask": "255.0.0.0", "gateway": "10.0.0.1"}})",
             "ethernetButton", "ethernetAddressValue.text", "10.1.2.3"},
            {"ethernetConfigButton", "addressField.enabled", "false"},
            {"methodManual", "addressField.text=192.168.1.20", "netmaskField.text=255.0.255.0",
             "gatewayField.text=192.168.1.300", "dns0Field.text=192.168.1.1", "ethernetSaveButton.enabled", "false"},
            {"netmaskField.text=255.255.255.0", "ethernetSaveButton.enabled", "false"},
            {"gatewayField.text=192.168.1.1", "ethernetSaveButton.enabled", "true"},
            // A configuration echo while editing leaves the edit alone (the
            // network state after it shows on the page below).
            {R"(kivo/network/ethernet/config {"interface": "eth0", "method": "auto", "dns1": "9.9.9.9"})",
             R"(kivo/network/status {"connectivityStr": "full"})", "networkConnectivityValue.text", "full"},
            {"addressField.text", "192.168.1.20"},
            {"ethernetSaveButton", "kivo/network/ethernet/config/set",
             R"({"interface": "eth0", "method": "manual", "address": "192.168.1.20", "netmask": "255.255.255.0",)"
             R"( "gateway": "192.168.1.1", "dns0": "192.168.1.1", "dns1": ""})"},
            {open("Validator"), R"(kivo/blm/config {"blm": {"obu_host": "obu.local", "obu_port": "1883"}})",
             "validatorConfigButton", "configObcUrlField.text", "mqtt://obu.local:1883"},
            {"configObcUrlField.text=obu.local", "configSaveButton", "configObcUrl.error", "Invalid OBC URL"},
            {"configObcUrlField.text=mqtt://obu.local:70000", "configSaveButton", "configObcUrl.error",
             "Invalid OBC URL"},
            {"configObcUrlField.text=mqtt://a b", "configSaveButton", "configObcUrl.error", "Invalid OBC URL"},
            {"configObcUrlField.text=mqtt://tech:secret@10.0.0.2:1884", "configPassback.value=45",
             "configShutdownDelay.value=120", "configSaveButton", "kivo/blm/config/set",
             R"({"blm": {"obu_host": "10.0.0.2", "obu_port": 1884, "obu_username": "tech", "obu_password": "secret"},)"
             R"( "validator": {"passbackTime": 45, "qr_passback": false}})"},
            {"manager.shutdownDelaySec", "120"},
            // Leaving asks the service for its configuration again.
            {"settingsBackButton", "kivo/blm/config/get", ""},
            {open("Region"), "language_el_GR", "manager.language", "el_GR"}});
    }
};

QTEST_MAIN(tst_SettingsPages)
#include "tst_settingspages.moc"
