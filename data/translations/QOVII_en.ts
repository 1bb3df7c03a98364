<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="de_DE">
<context>
    <name>AuxConfigurationPage</name>
    <message>
        <source>Konfiguration</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Eingangssignal</source>
        <translation>Input signal</translation>
    </message>
    <message>
        <source>Anzeigewert</source>
        <translation>Display value</translation>
    </message>
    <message>
        <source>Einheit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>AUX-Bibliothek</source>
        <translation>AUX library</translation>
    </message>
    <message>
        <source>Kein USB-Stick</source>
        <translation>No USB stick</translation>
    </message>
</context>
<context>
    <name>AuxDisplayValuePage</name>
    <message>
        <source>Anzeigewert</source>
        <translation>Display value</translation>
    </message>
    <message>
        <source>Max. Wert</source>
        <translation>Max. value</translation>
    </message>
    <message>
        <source>Min. Wert</source>
        <translation>Min. value</translation>
    </message>
</context>
<context>
    <name>AuxInputSignalPage</name>
    <message>
        <source>Eingangssignal</source>
        <translation>Input signal</translation>
    </message>
</context>
<context>
    <name>AuxLibraryPage</name>
    <message>
        <source>AUX-Bibliothek</source>
        <translation>AUX library</translation>
    </message>
</context>
<context>
    <name>AuxPage</name>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>AuxUnitsPage</name>
    <message>
        <source>Einheit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Druck</source>
        <translation>Pressure</translation>
    </message>
    <message>
        <source>Temperatur</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>Durchfluss</source>
        <translation>Flow rate</translation>
    </message>
    <message>
        <source>Drehzahl</source>
        <translation>Rotational speed</translation>
    </message>
    <message>
        <source>Volumen</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Leistung</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>Benutzerdefiniert</source>
        <translation>User-defined</translation>
    </message>
</context>
<context>
    <name>BackgroundScreen</name>
    <message>
        <source>PC-Modus</source>
        <translation>PC mode</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>Online</translation>
    </message>
</context>
<context>
    <name>BatteryManager</name>
    <message>
        <source>Batterie schwach. Ladegerät anschließen</source>
        <translation>Battery low. Connect the charger</translation>
    </message>
    <message>
        <source>Temperatur zu hoch. Batterie wird nicht geladen.</source>
        <translation>Temperature too high. Battery is not charging.</translation>
    </message>
    <message>
        <source>Temperatur zu gering. Batterie wird nicht geladen.</source>
        <translation>Temperature too low. Battery is not charging.</translation>
    </message>
</context>
<context>
    <name>CSVFormatSettings</name>
    <message>
        <source>Punkt</source>
        <translation>Point</translation>
    </message>
    <message>
        <source>Komma</source>
        <translation>Comma</translation>
    </message>
</context>
<context>
    <name>CalcConfigurationPage</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Formel</source>
        <translation>Formula</translation>
    </message>
    <message>
        <source>Kanal %1</source>
        <translation>Channel %1</translation>
    </message>
    <message>
        <source>nicht zugewiesen</source>
        <translation>not assigned</translation>
    </message>
    <message>
        <source>Faktor x</source>
        <translation>Factor x</translation>
    </message>
    <message>
        <source>CALC zurücksetzen</source>
        <translation>Reset CALC</translation>
    </message>
</context>
<context>
    <name>CalcFormulaPage</name>
    <message>
        <source>Formel</source>
        <translation>Formula</translation>
    </message>
    <message>
        <source>Subtraktion</source>
        <translation>Subtraction</translation>
    </message>
    <message>
        <source>Addition</source>
        <translation>Addition</translation>
    </message>
    <message>
        <source>Leistung</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>Volumen</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Multiplizieren</source>
        <translation>Multiplication</translation>
    </message>
</context>
<context>
    <name>CalcInputPage</name>
    <message>
        <source>Kanal %1</source>
        <translation>Channel %1</translation>
    </message>
    <message>
        <source>Keine passenden Kanäle</source>
        <translation>No matching channels</translation>
    </message>
</context>
<context>
    <name>ChannelViewFrame</name>
    <message>
        <source>Vorlage speichern</source>
        <translation>Save template</translation>
    </message>
    <message>
        <source>Kanäle bearbeiten</source>
        <translation>Edit channels</translation>
    </message>
    <message>
        <source>Zurücksetzen</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Volumen auf 0</source>
        <translation>Volume to 0</translation>
    </message>
    <message>
        <source>CH. auf 0</source>
        <translation>CH. to 0</translation>
    </message>
    <message>
        <source>Delta auf 0</source>
        <translation>Delta to 0</translation>
    </message>
    <message>
        <source>Wollen Sie die aktuelle Messung wirklich beenden?</source>
        <translation>Do you really want to end the current measurement?</translation>
    </message>
</context>
<context>
    <name>ChannelsEdit</name>
    <message>
        <source>Col./Ch.</source>
        <translation>Col./Ch.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Messbereich</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>Pos.</source>
        <translation>Pos.</translation>
    </message>
    <message>
        <source>I/O</source>
        <translation>I/O</translation>
    </message>
    <message>
        <source>Kanalfarbe auswählen</source>
        <translation>Select channel colour</translation>
    </message>
</context>
<context>
    <name>DisplayEnergySettings</name>
    <message>
        <source>Automatisch aktiv</source>
        <translation>Automatically on</translation>
    </message>
    <message>
        <source>Automatisch inaktiv</source>
        <translation>Automatically off</translation>
    </message>
</context>
<context>
    <name>FirmwareUpdateScreen</name>
    <message>
        <source>Firmware Update</source>
        <translation>Firmware Update</translation>
    </message>
    <message>
        <source>Update auf USB-Laufwerk gefunden. Möchten Sie es installieren?</source>
        <translation>Update found on the USB drive. Do you want to install it?</translation>
    </message>
    <message>
        <source>Derzeit installiert: </source>
        <translation>Currently installed: </translation>
    </message>
    <message>
        <source> Gefunden: </source>
        <translation> Found: </translation>
    </message>
</context>
<context>
    <name>FrontPannelManager</name>
    <message>
        <source>CAN-Sensorerkennung läuft</source>
        <translation>CAN sensor detection running</translation>
    </message>
    <message>
        <source>Überstrom-AUX-Sensor</source>
        <translation>Overcurrent AUX sensor</translation>
    </message>
    <message>
        <source>Überstrom-CAN-Sensor</source>
        <translation>Overcurrent CAN sensor</translation>
    </message>
    <message>
        <source>Überstrom-INA4-Sensor</source>
        <translation>Overcurrent INA4 sensor</translation>
    </message>
    <message>
        <source>Überstrom-INA3-Sensor</source>
        <translation>Overcurrent INA3 sensor</translation>
    </message>
    <message>
        <source>Überstrom-INA2-Sensor</source>
        <translation>Overcurrent INA2 sensor</translation>
    </message>
    <message>
        <source>Überstrom-INA1-Sensor</source>
        <translation>Overcurrent INA1 sensor</translation>
    </message>
    <message>
        <source>Firmware-Aktualisierung Sensor Eingänge...</source>
        <translation>Updating sensor input firmware...</translation>
    </message>
    <message>
        <source>Firmware-Aktualisierung Sensor Eingänge abgeschlossen</source>
        <translation>Sensor input firmware update finished</translation>
    </message>
    <message>
        <source>Firmware-Aktualisierung Sensor Eingänge fehlgeschlagen</source>
        <translation>Sensor input firmware update failed</translation>
    </message>
    <message>
        <source>Max. Anzahl von 6 angeschlossenen CAN-Sensoren überschritten</source>
        <translation>Max. number of 6 connected CAN sensors exceeded</translation>
    </message>
</context>
<context>
    <name>KeypadsManager</name>
    <message>
        <source>Tasten gesperrt: Der PC zeichnet online auf</source>
        <translation>Keys locked: the PC is recording online</translation>
    </message>
</context>
<context>
    <name>LanguageUpdateList</name>
    <message>
        <source>Sprachdatei ist fehlerhaft und wurde nicht installiert</source>
        <translation>Language file is faulty and was not installed</translation>
    </message>
    <message>
        <source>Sprachdatei konnte nicht installiert werden</source>
        <translation>Language file could not be installed</translation>
    </message>
    <message>
        <source>Sprachdatei wurde erfolgreich installiert</source>
        <translation>Language file installed successfully</translation>
    </message>
</context>
<context>
    <name>LoadedStandardTemplateAtStartUp</name>
    <message>
        <source>Geladene Vorlage</source>
        <translation>Loaded template</translation>
    </message>
    <message>
        <source>Möchten Sie mit Ihrer letzten Konfiguration fortfahren?</source>
        <translation>Do you want to continue with your last configuration?</translation>
    </message>
</context>
<context>
    <name>MeasurementDataLogger</name>
    <message>
        <source>Aktualisierung der Speicherzeit auf </source>
        <translation>Storage time updated to </translation>
    </message>
    <message>
        <source>Aktualisierung der Pretriggerzeit auf </source>
        <translation>Pre-trigger time updated to </translation>
    </message>
    <message>
        <source>Aktualisierung der Pre-Triggerzeit auf </source>
        <translation>Pre-trigger time updated to </translation>
    </message>
    <message>
        <source>Maximale Speicherzeit ist </source>
        <translation>Maximum storage time is </translation>
    </message>
    <message>
        <source>Trigger-Level außerhalb des gültigen Bereichs</source>
        <translation>Trigger level out of the valid range</translation>
    </message>
    <message>
        <source>Der Trigger-Level von %1 liegt außerhalb des Messbereichs und wurde gelöscht</source>
        <translation>The trigger level of %1 lies outside the measuring range and was cleared</translation>
    </message>
    <message>
        <source>Der Trigger-Level von %1 passt nicht zu seiner Einheit und wurde gelöscht</source>
        <translation>The trigger level of %1 does not fit its unit and was cleared</translation>
    </message>
    <message>
        <source>Der Trigger wurde gelöscht</source>
        <translation>The trigger was cleared</translation>
    </message>
    <message>
        <source>Der Triggereingang %1 ist ausgeschaltet</source>
        <translation>The trigger input %1 is switched off</translation>
    </message>
    <message>
        <source>Der Triggereingang %1 hat keinen Messwert</source>
        <translation>The trigger input %1 has no measured value</translation>
    </message>
    <message>
        <source>Der Triggereingang %1 ist nicht angeschlossen</source>
        <translation>The trigger input %1 is not connected</translation>
    </message>
</context>
<context>
    <name>MeasurementInformation</name>
    <message>
        <source>Messinformationen</source>
        <translation>Measurement information</translation>
    </message>
    <message>
        <source>Start/Stopp</source>
        <translation>Start/Stop</translation>
    </message>
    <message>
        <source>Datenlogger</source>
        <translation>Data logger</translation>
    </message>
    <message>
        <source>Messmethode</source>
        <translation>Measurement method</translation>
    </message>
    <message>
        <source>Startdatum/-uhrzeit</source>
        <translation>Start date/time</translation>
    </message>
    <message>
        <source>Speicherzeit</source>
        <translation>Storage time</translation>
    </message>
    <message>
        <source>Speicherintervall</source>
        <translation>Storage interval</translation>
    </message>
    <message>
        <source>Trigger-Kanal</source>
        <translation>Trigger channel</translation>
    </message>
    <message>
        <source>Trigger Level</source>
        <translation>Trigger level</translation>
    </message>
    <message>
        <source>Steigend</source>
        <translation>Rising</translation>
    </message>
    <message>
        <source>Fallen</source>
        <translation>Falling</translation>
    </message>
    <message>
        <source>Ringpuffer</source>
        <translation>Ring buffer</translation>
    </message>
    <message>
        <source>Ein</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Aus</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Automatische Wiederholung</source>
        <translation>Automatic repetition</translation>
    </message>
    <message>
        <source>An</source>
        <translation>On</translation>
    </message>
    <message>
        <source>(dynamisch)</source>
        <translation>(dynamic)</translation>
    </message>
    <message>
        <source>Datei Format</source>
        <translation>File format</translation>
    </message>
    <message>
        <source>Kanäle</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>Wollen Sie die aktuelle Messung wirklich beenden?</source>
        <translation>Do you really want to end the current measurement?</translation>
    </message>
</context>
<context>
    <name>MeasurementListPage</name>
    <message>
        <source>Messungen</source>
        <translation>Measurements</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
</context>
<context>
    <name>MeasurementLoadDataList</name>
    <message>
        <source>Messung wird geladen ...</source>
        <translation>Loading measurement ...</translation>
    </message>
    <message>
        <source>Messung geladen</source>
        <translation>Measurement loaded</translation>
    </message>
    <message>
        <source>Messung ist beschädigt</source>
        <translation>Measurement is damaged</translation>
    </message>
    <message>
        <source>Messung nicht mehr vorhanden. Verschoben oder gelöscht</source>
        <translation>Measurement no longer here. Moved or deleted</translation>
    </message>
</context>
<context>
    <name>MeasurementLoadPreview</name>
    <message>
        <source>Messung ist beschädigt</source>
        <translation>Measurement is damaged</translation>
    </message>
</context>
<context>
    <name>MeasurementManager</name>
    <message>
        <source>Messung konnte nicht gespeichert werden</source>
        <translation>Measurement could not be saved</translation>
    </message>
    <message>
        <source>Messung gespeichert</source>
        <translation>Measurement saved</translation>
    </message>
    <message>
        <source>max. Anzahl Messung auf internem Speicher überschritten</source>
        <translation>Max. number of measurements in internal memory exceeded</translation>
    </message>
</context>
<context>
    <name>MeasurementPreviewRows</name>
    <message>
        <source>Messmethode</source>
        <translation>Measurement method</translation>
    </message>
    <message>
        <source>Startdatum/-zeit</source>
        <translation>Start date/time</translation>
    </message>
    <message>
        <source>Stoppdatum/-zeit</source>
        <translation>Stop date/time</translation>
    </message>
    <message>
        <source>Speicherzeit</source>
        <translation>Storage time</translation>
    </message>
    <message>
        <source>Speicherintervall</source>
        <translation>Storage interval</translation>
    </message>
    <message>
        <source>Ringspeicher</source>
        <translation>Ring memory</translation>
    </message>
    <message>
        <source>Automatische Wiederholung</source>
        <translation>Automatic repetition</translation>
    </message>
    <message>
        <source>Pre-Triggerzeit</source>
        <translation>Pre-trigger time</translation>
    </message>
    <message>
        <source>Trigger-Kanal</source>
        <translation>Trigger channel</translation>
    </message>
    <message>
        <source>Trigger-Level</source>
        <translation>Trigger level</translation>
    </message>
    <message>
        <source>Kanäle</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>Kommentar</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>Ein</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Aus</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Start/Stopp</source>
        <translation>Start/Stop</translation>
    </message>
    <message>
        <source>Datenlogger</source>
        <translation>Data logger</translation>
    </message>
</context>
<context>
    <name>MeasurementSettings</name>
    <message>
        <source>Falsche Datenlogger-Trigger-Konfiguration</source>
        <translation>Invalid data logger trigger configuration</translation>
    </message>
    <message>
        <source>Einstellungen gesperrt, bis die Messung gespeichert oder verworfen ist</source>
        <translation>Settings are locked until the recording is saved or discarded</translation>
    </message>
    <message>
        <source>Messung konnte nicht gestartet werden</source>
        <translation>Measurement could not be started</translation>
    </message>
    <message>
        <source>max. Anzahl Messung auf internem Speicher überschritten</source>
        <translation>Max. number of measurements in internal memory exceeded</translation>
    </message>
    <message>
        <source>Auto-Repeat beendet, da Speicher voll </source>
        <translation>Auto repeat stopped, memory full </translation>
    </message>
    <message>
        <source>Kein Triggereingang gewählt</source>
        <translation>No trigger input chosen</translation>
    </message>
    <message>
        <source>Kein Trigger-Level eingegeben</source>
        <translation>No trigger level entered</translation>
    </message>
    <message>
        <source>Auto-Repeat beendet, da der Trigger gelöscht wurde. Die gespeicherten Messungen bleiben erhalten</source>
        <translation>Auto repeat stopped because the trigger was cleared. The saved measurements are kept</translation>
    </message>
    <message>
        <source>Warten auf den Trigger beendet, da der Trigger gelöscht wurde. Es wurde nichts aufgezeichnet</source>
        <translation>Waiting for the trigger stopped because the trigger was cleared. Nothing was recorded</translation>
    </message>
    <message>
        <source>Messung nicht gestartet: Der PC zeichnet online auf</source>
        <translation>Recording not started: the PC is recording online</translation>
    </message>
    <message>
        <source>Einstellungen gesperrt: Der PC zeichnet online auf</source>
        <translation>Settings locked: the PC is recording online</translation>
    </message>
</context>
<context>
    <name>MenuAuxChannels</name>
    <message>
        <source>AUX-Kanäle</source>
        <translation>AUX channels</translation>
    </message>
</context>
<context>
    <name>MenuCALCChannels</name>
    <message>
        <source>CALC-Kanäle</source>
        <translation>CALC channels</translation>
    </message>
</context>
<context>
    <name>MenuDeviceInformation</name>
    <message>
        <source>Geräteinformation</source>
        <translation>Device information</translation>
    </message>
    <message>
        <source>Gerätename</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>Seriennummer</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Hersteller</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>Produktionsdatum</source>
        <translation>Production date</translation>
    </message>
    <message>
        <source>Letzte Kalibrierung</source>
        <translation>Last calibration</translation>
    </message>
    <message>
        <source>FW-Version</source>
        <translation>FW version</translation>
    </message>
    <message>
        <source>HW-Version</source>
        <translation>HW version</translation>
    </message>
    <message>
        <source>FP APP-Version</source>
        <translation>FP APP version</translation>
    </message>
    <message>
        <source>FP BTLD-Version</source>
        <translation>FP BTLD version</translation>
    </message>
    <message>
        <source>Batterie</source>
        <translation>Battery</translation>
    </message>
    <message>
        <source>Ladegerät</source>
        <translation>Charger</translation>
    </message>
    <message>
        <source>LAN IP Adresse</source>
        <translation>LAN IP address</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettings</name>
    <message>
        <source>Geräteeinstellungen</source>
        <translation>Device settings</translation>
    </message>
    <message>
        <source>Sprache</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Einheiten</source>
        <translation>Units</translation>
    </message>
    <message>
        <source>Tastatur</source>
        <translation>Keyboard</translation>
    </message>
    <message>
        <source>Anzeige/Energie</source>
        <translation>Display/Energy</translation>
    </message>
    <message>
        <source>Zeit/Datum</source>
        <translation>Time/Date</translation>
    </message>
    <message>
        <source>Messungsstopp aktivieren</source>
        <translation>Enable measurement stop</translation>
    </message>
    <message>
        <source>CSV-Format</source>
        <translation>CSV format</translation>
    </message>
    <message>
        <source>WLAN Verbindung</source>
        <translation>WLAN connection</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsCSVFormat</name>
    <message>
        <source>CSV-Format</source>
        <translation>CSV format</translation>
    </message>
    <message>
        <source>Komma</source>
        <translation>Comma</translation>
    </message>
    <message>
        <source>Punkt</source>
        <translation>Point</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsDisplayEnergyConfiguration</name>
    <message>
        <source>Anzeige/Energie</source>
        <translation>Display/Energy</translation>
    </message>
    <message>
        <source>Niedrig</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Mittel</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Hoch</source>
        <translation>High</translation>
    </message>
    <message>
        <source>Aus</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Helligkeit</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Dimmen des Displays</source>
        <translation>Display dimming</translation>
    </message>
    <message>
        <source>Anzeigefilter</source>
        <translation>Display filter</translation>
    </message>
    <message>
        <source>Automatische Abschaltung</source>
        <translation>Auto power-off</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsKeyboardConfiguration</name>
    <message>
        <source>Tastatur</source>
        <translation>Keyboard</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsLanguageInstallNewLanguage</name>
    <message>
        <source>Sprachaktualisierung</source>
        <translation>Language update</translation>
    </message>
    <message>
        <source>Neue Sprache auf USB-Stick gefunden. Möchten Sie es installieren?</source>
        <translation>New language found on the USB stick. Do you want to install it?</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsLanguageSelection</name>
    <message>
        <source>Sprache</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Nach einer neuen Sprache suchen</source>
        <translation>Search for a new language</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsRemoteControlVNCConfiguration</name>
    <message>
        <source>Fernbedienung</source>
        <translation>Remote control</translation>
    </message>
    <message>
        <source>&lt; Kennwort eingeben &gt;</source>
        <translation>&lt; Enter password &gt;</translation>
    </message>
    <message>
        <source>Passwort</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Service</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>IP Adresse</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsSelectFlowUnits</name>
    <message>
        <source>Durchfluss</source>
        <translation>Flow rate</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsSelectPowerUnits</name>
    <message>
        <source>Leistung</source>
        <translation>Power</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsSelectPressureUnits</name>
    <message>
        <source>Druck</source>
        <translation>Pressure</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsSelectRotationalSpeedUnits</name>
    <message>
        <source>Drehzahl</source>
        <translation>Rotational speed</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsSelectTemperatureUnits</name>
    <message>
        <source>Temperatur</source>
        <translation>Temperature</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsSelectVolumeUnits</name>
    <message>
        <source>Volumen</source>
        <translation>Volume</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsTimeDateConfiguration</name>
    <message>
        <source>Zeit/Datum</source>
        <translation>Time/Date</translation>
    </message>
    <message>
        <source>Zeit</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Datum</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Zeitformat 24 h</source>
        <translation>Time format 24 h</translation>
    </message>
    <message>
        <source>Datumsformat</source>
        <translation>Date format</translation>
    </message>
    <message>
        <source>Zeit Auto-Sync</source>
        <translation>Time auto sync</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsTimeDateSelectDateFormat</name>
    <message>
        <source>Datumsformat</source>
        <translation>Date format</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsUnits</name>
    <message>
        <source>Einheit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Druck</source>
        <translation>Pressure</translation>
    </message>
    <message>
        <source>Temperatur</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>Durchfluss</source>
        <translation>Flow rate</translation>
    </message>
    <message>
        <source>Drehzahl</source>
        <translation>Rotational speed</translation>
    </message>
    <message>
        <source>Volumen</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Leistung</source>
        <translation>Power</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsWiFiConnectivityConfiguration</name>
    <message>
        <source>WiFi-Konnektivität</source>
        <translation>Wi-Fi connectivity</translation>
    </message>
    <message>
        <source>&lt; Kennwort eingeben &gt;</source>
        <translation>&lt; Enter password &gt;</translation>
    </message>
    <message>
        <source>Sicherheit</source>
        <translation>Security</translation>
    </message>
    <message>
        <source>Passwort</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Kanal</source>
        <translation>Channel</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsWiFiConnectivitySecurityType</name>
    <message>
        <source>Sicherheit</source>
        <translation>Security</translation>
    </message>
    <message>
        <source>Offen</source>
        <translation>Open</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsWiFiConnectivitySelectChannel</name>
    <message>
        <source>Kanal</source>
        <translation>Channel</translation>
    </message>
</context>
<context>
    <name>MenuFileManager</name>
    <message>
        <source>Dateimanager</source>
        <translation>File manager</translation>
    </message>
    <message>
        <source>USB</source>
        <translation>USB</translation>
    </message>
    <message>
        <source>Interner Speicher</source>
        <translation>Internal memory</translation>
    </message>
</context>
<context>
    <name>MenuFileManagerInternalMemoryAndUSB</name>
    <message>
        <source>USB</source>
        <translation>USB</translation>
    </message>
    <message>
        <source>Interner Speicher</source>
        <translation>Internal memory</translation>
    </message>
    <message>
        <source>Messungen</source>
        <translation>Measurements</translation>
    </message>
    <message>
        <source>Vorlagen</source>
        <translation>Templates</translation>
    </message>
    <message>
        <source>Screenshots</source>
        <translation>Screenshots</translation>
    </message>
</context>
<context>
    <name>MenuMeasurementMethodDataloggerConfiguration</name>
    <message>
        <source>Datenlogger</source>
        <translation>Data logger</translation>
    </message>
    <message>
        <source>Dateiname</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Speicherintervall</source>
        <translation>Storage interval</translation>
    </message>
    <message>
        <source>Speicherzeit</source>
        <translation>Storage time</translation>
    </message>
    <message>
        <source>Pre-Triggerzeit</source>
        <translation>Pre-trigger time</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>&lt;Trigger konfigurieren&gt;</source>
        <translation>&lt;Configure trigger&gt;</translation>
    </message>
    <message>
        <source>Ringspeicher</source>
        <translation>Ring memory</translation>
    </message>
    <message>
        <source>Automatische Wiederholung</source>
        <translation>Automatic repetition</translation>
    </message>
    <message>
        <source>Die Messungen starten automatisch</source>
        <translation>The measurements start automatically</translation>
    </message>
    <message>
        <source>Steigend</source>
        <translation>Rising</translation>
    </message>
    <message>
        <source>Fallend</source>
        <translation>Falling</translation>
    </message>
</context>
<context>
    <name>MenuMeasurementMethodDataloggerPreTriggerTime</name>
    <message>
        <source>Pre-Triggerzeit</source>
        <translation>Pre-trigger time</translation>
    </message>
    <message>
        <source>Aus</source>
        <translation>Off</translation>
    </message>
</context>
<context>
    <name>MenuMeasurementMethodDataloggerStorageRate</name>
    <message>
        <source>Speicherintervall</source>
        <translation>Storage interval</translation>
    </message>
    <message>
        <source>Nur für AUX</source>
        <translation>AUX only</translation>
    </message>
</context>
<context>
    <name>MenuMeasurementMethodDataloggerStorageTime</name>
    <message>
        <source>Speicherzeit</source>
        <translation>Storage time</translation>
    </message>
</context>
<context>
    <name>MenuMeasurementMethodDataloggerTriggerConfiguration</name>
    <message>
        <source>Trigger</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>Trigger-Level</source>
        <translation>Trigger level</translation>
    </message>
    <message>
        <source>Triggereingang</source>
        <translation>Trigger input</translation>
    </message>
    <message>
        <source>Trigger-Flanke</source>
        <translation>Trigger slope</translation>
    </message>
    <message>
        <source>Steigend</source>
        <translation>Rising</translation>
    </message>
    <message>
        <source>Fallen</source>
        <translation>Falling</translation>
    </message>
</context>
<context>
    <name>MenuMeasurementMethodDataloggerTriggerSetTriggerInput</name>
    <message>
        <source>Triggereingang</source>
        <translation>Trigger input</translation>
    </message>
</context>
<context>
    <name>MenuMeasurementMethodDataloggerTriggerSetTriggerSlope</name>
    <message>
        <source>Trigger-Flanke</source>
        <translation>Trigger slope</translation>
    </message>
    <message>
        <source>Steigend</source>
        <translation>Rising</translation>
    </message>
    <message>
        <source>Fallend</source>
        <translation>Falling</translation>
    </message>
</context>
<context>
    <name>MenuMeasurementMethodSelection</name>
    <message>
        <source>Messmethode</source>
        <translation>Measurement method</translation>
    </message>
    <message>
        <source>Start/Stopp</source>
        <translation>Start/Stop</translation>
    </message>
    <message>
        <source>Datenlogger</source>
        <translation>Data logger</translation>
    </message>
    <message>
        <source>Trigger-Level = </source>
        <translation>Trigger level = </translation>
    </message>
</context>
<context>
    <name>MenuScreen</name>
    <message>
        <source>Menü</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>Datenlogger</source>
        <translation>Data logger</translation>
    </message>
    <message>
        <source>Start/Stopp</source>
        <translation>Start/Stop</translation>
    </message>
    <message>
        <source>Dateimanager</source>
        <translation>File manager</translation>
    </message>
    <message>
        <source>Messungen, Vorlagen, Screenshots</source>
        <translation>Measurements, templates, screenshots</translation>
    </message>
    <message>
        <source>Messmethode</source>
        <translation>Measurement method</translation>
    </message>
    <message>
        <source>AUX-Kanäle</source>
        <translation>AUX channels</translation>
    </message>
    <message>
        <source>Spannungs-Strom-Frequenz-Wandler</source>
        <translation>Voltage/current/frequency converter</translation>
    </message>
    <message>
        <source>CALC-Kanäle</source>
        <translation>CALC channels</translation>
    </message>
    <message>
        <source>Geräteeinstellungen</source>
        <translation>Device settings</translation>
    </message>
    <message>
        <source>Helligkeit, Einheiten, Sprache, Datum/Uhrzeit, Energie</source>
        <translation>Brightness, units, language, date/time, energy</translation>
    </message>
    <message>
        <source>Geräteinformation</source>
        <translation>Device information</translation>
    </message>
    <message>
        <source>S/N: </source>
        <translation>S/N: </translation>
    </message>
</context>
<context>
    <name>MenuVADCChannelConfiguration</name>
    <message>
        <source>Wandler-Kanal</source>
        <translation>Converter channel</translation>
    </message>
    <message>
        <source>Kanalname</source>
        <translation>Channel name</translation>
    </message>
    <message>
        <source>Eingangssignal</source>
        <translation>Input signal</translation>
    </message>
    <message>
        <source>Messbereich</source>
        <translation>Range</translation>
    </message>
</context>
<context>
    <name>MenuVADCChannelMeasurementRangeConfiguration</name>
    <message>
        <source>Messbereich</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>Messbereichsanfang</source>
        <translation>Range start</translation>
    </message>
    <message>
        <source>Messbereichsende</source>
        <translation>Range end</translation>
    </message>
    <message>
        <source>Einheit</source>
        <translation>Unit</translation>
    </message>
</context>
<context>
    <name>MenuVADCChannelMeasurementRangeUnitsConfiguration</name>
    <message>
        <source>Einheit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Druck</source>
        <translation>Pressure</translation>
    </message>
    <message>
        <source>Temperatur</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>Durchfluss</source>
        <translation>Flow rate</translation>
    </message>
    <message>
        <source>Drehzahl</source>
        <translation>Rotational speed</translation>
    </message>
    <message>
        <source>Volumen</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Leistung</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>Frequenz</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>Spannung</source>
        <translation>Voltage</translation>
    </message>
    <message>
        <source>Strom</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>Benutzerdefiniert</source>
        <translation>User-defined</translation>
    </message>
    <message>
        <source>Benutzerdefinierte Einheit</source>
        <translation>Custom unit</translation>
    </message>
</context>
<context>
    <name>MenuVADCChannels</name>
    <message>
        <source>Spannungs-Strom-Frequenz-Wandler</source>
        <translation>Voltage/current/frequency converter</translation>
    </message>
    <message>
        <source>Kein Wandler-Kanal angeschlossen.</source>
        <translation>No converter channel connected.</translation>
    </message>
</context>
<context>
    <name>MethodPage</name>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>NameRefusalBar</name>
    <message>
        <source>Der Name darf nicht leer sein.</source>
        <translation>The name must not be empty.</translation>
    </message>
    <message>
        <source>Der Name darf nicht nur aus Punkten und Leerzeichen bestehen.</source>
        <translation>The name must not consist of dots and spaces only.</translation>
    </message>
    <message>
        <source>Der Name ist zu lang.</source>
        <translation>The name is too long.</translation>
    </message>
    <message>
        <source>Der Name ist bereits vergeben.</source>
        <translation>The name is already taken.</translation>
    </message>
    <message>
        <source>Umbenennen fehlgeschlagen</source>
        <translation>Renaming failed</translation>
    </message>
</context>
<context>
    <name>PasswordRow</name>
    <message>
        <source>Passwort</source>
        <translation>Password</translation>
    </message>
</context>
<context>
    <name>PopUpBar</name>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
</context>
<context>
    <name>PowerButtonMenu</name>
    <message>
        <source>Aus</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Sperren</source>
        <translation>Lock</translation>
    </message>
    <message>
        <source>Anzeige aus</source>
        <translation>Display off</translation>
    </message>
</context>
<context>
    <name>ProgressScreen</name>
    <message>
        <source>SN: </source>
        <translation>SN: </translation>
    </message>
    <message>
        <source>HW: </source>
        <translation>HW: </translation>
    </message>
    <message>
        <source>FW: </source>
        <translation>FW: </translation>
    </message>
    <message>
        <source>Last Calib: </source>
        <translation>Last Calib: </translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Die AUX-Bibliothek ist beschädigt</source>
        <translation>The AUX library is damaged</translation>
    </message>
    <message>
        <source>USB-Stick nicht eingesteckt. AUX DB nicht gespeichert</source>
        <translation>USB stick not inserted. AUX DB not saved</translation>
    </message>
    <message>
        <source>Einstellung in AUX Datenbank gespeichert</source>
        <translation>Setting saved in the AUX database</translation>
    </message>
    <message>
        <source>Vorlage gespeichert</source>
        <translation>Template saved</translation>
    </message>
    <message>
        <source>max. Anzahl Templates auf internem Speicher überschritten</source>
        <translation>Max. number of templates in internal memory exceeded</translation>
    </message>
    <message>
        <source>Ungültiger Vorlagenname</source>
        <translation>Invalid template name</translation>
    </message>
    <message>
        <source>Speichern auf USB-Stick...</source>
        <translation>Saving to the USB stick...</translation>
    </message>
    <message>
        <source>Speichern auf USB-Stick beendet.</source>
        <translation>Saving to the USB stick finished.</translation>
    </message>
    <message>
        <source>Speichern auf USB-Stick fehlgeschlagen</source>
        <translation>Saving to the USB stick failed</translation>
    </message>
    <message>
        <source>USB-Sticks werden nicht erkannt</source>
        <translation>USB sticks are not detected</translation>
    </message>
    <message>
        <source>Kein USB-Stick zum Formatieren eingesteckt</source>
        <translation>No USB stick inserted to format</translation>
    </message>
    <message>
        <source>Formatieren des USB-Sticks fehlgeschlagen</source>
        <translation>Formatting the USB stick failed</translation>
    </message>
    <message>
        <source>USB-Stick nach dem Formatieren nicht lesbar</source>
        <translation>USB stick not readable after formatting</translation>
    </message>
    <message>
        <source>Vorlage ist beschädigt</source>
        <translation>Template is damaged</translation>
    </message>
    <message>
        <source>Anzeigefilter Niedrig</source>
        <translation>Display filter low</translation>
    </message>
    <message>
        <source>Anzeigefilter Mittel</source>
        <translation>Display filter medium</translation>
    </message>
    <message>
        <source>Anzeigefilter Hoch</source>
        <translation>Display filter high</translation>
    </message>
    <message>
        <source>Anzeigefilter Aus</source>
        <translation>Display filter off</translation>
    </message>
    <message>
        <source>CALC-Einstellungen ungültig</source>
        <translation>CALC settings invalid</translation>
    </message>
    <message>
        <source>WLAN verbunden</source>
        <translation>WLAN connected</translation>
    </message>
    <message>
        <source>WLAN ausgeschaltet</source>
        <translation>WLAN switched off</translation>
    </message>
    <message>
        <source>WLAN-Stick eingesteckt</source>
        <translation>WLAN stick plugged in</translation>
    </message>
    <message>
        <source>WLAN-Stick entfernt</source>
        <translation>WLAN stick removed</translation>
    </message>
    <message>
        <source>Messung auf USB-Stick&#xa0;gespeichert</source>
        <translation>Measurement saved to USB&#xa0;stick</translation>
    </message>
    <message>
        <source>Vorlage auf USB-Stick&#xa0;gespeichert</source>
        <translation>Template saved to USB&#xa0;stick</translation>
    </message>
    <message>
        <source>Screenshot auf USB-Stick gespeichert</source>
        <translation>Screenshot saved to USB stick</translation>
    </message>
    <message>
        <source>USB-Stick formatieren? Alle Daten darauf werden gelöscht.</source>
        <translation>Format the USB stick? Everything on it is erased.</translation>
    </message>
    <message>
        <source>Subtraktion</source>
        <translation>Subtraction</translation>
    </message>
    <message>
        <source>Addition</source>
        <translation>Addition</translation>
    </message>
    <message>
        <source>Leistung</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>Volumen</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Multiplizieren</source>
        <translation>Multiplication</translation>
    </message>
    <message>
        <source>AUX Datenbank voll. Einstellung nicht gespeichert</source>
        <translation>AUX database full. Setting not saved</translation>
    </message>
    <message>
        <source>AUX-Voreinstellung ungültig. Nicht geladen</source>
        <translation>AUX preset invalid. Not loaded</translation>
    </message>
    <message>
        <source>AUX-Voreinstellung geladen. Name oder Einheit angepasst</source>
        <translation>AUX preset loaded. Name or unit adjusted</translation>
    </message>
</context>
<context>
    <name>SaveMeasurement</name>
    <message>
        <source>Messung speichern</source>
        <translation>Save measurement</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Kommentar</source>
        <translation>Comment</translation>
    </message>
</context>
<context>
    <name>SaveTemplate</name>
    <message>
        <source>Vorlage speichern</source>
        <translation>Save template</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Kommentar</source>
        <translation>Comment</translation>
    </message>
</context>
<context>
    <name>ScreenShotManager</name>
    <message>
        <source>max. Anzahl Screenshots auf internem Speicher erreicht</source>
        <translation>Max. number of screenshots in internal memory reached</translation>
    </message>
    <message>
        <source>Screenshot gespeichert</source>
        <translation>Screenshot saved</translation>
    </message>
</context>
<context>
    <name>ScreenshotListPage</name>
    <message>
        <source>Screenshots</source>
        <translation>Screenshots</translation>
    </message>
    <message>
        <source>Optionen</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Alle Dateien auswählen</source>
        <translation>Select all files</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Umbenennen</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Neuer Name</source>
        <translation>New name</translation>
    </message>
</context>
<context>
    <name>ScreenshotViewPage</name>
    <message>
        <source>Screenshots</source>
        <translation>Screenshots</translation>
    </message>
</context>
<context>
    <name>SensorInformation</name>
    <message>
        <source>Sensorinformationen</source>
        <translation>Sensor information</translation>
    </message>
    <message>
        <source>Typ</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Einheit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Messbereich</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>Produktcode</source>
        <translation>Product code</translation>
    </message>
    <message>
        <source>Revisionsnummer</source>
        <translation>Revision number</translation>
    </message>
    <message>
        <source>Seriennummer</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Baudrate</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>SW-Version</source>
        <translation>SW version</translation>
    </message>
    <message>
        <source>HW-Version</source>
        <translation>HW version</translation>
    </message>
    <message>
        <source>Hersteller-ID</source>
        <translation>Vendor ID</translation>
    </message>
    <message>
        <source>Nachrichten ID</source>
        <translation>Message ID</translation>
    </message>
    <message>
        <source>Knoten-ID</source>
        <translation>Node ID</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ShutDownScreen</name>
    <message>
        <source>Abschalten</source>
        <translation>Shutting down</translation>
    </message>
    <message>
        <source>Neustart</source>
        <translation>Restarting</translation>
    </message>
</context>
<context>
    <name>StartUpScreen</name>
    <message>
        <source>Hochfahren</source>
        <translation>Starting up</translation>
    </message>
</context>
<context>
    <name>StoredFileListPage</name>
    <message>
        <source>Optionen</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Alle Dateien auswählen</source>
        <translation>Select all files</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Umbenennen</source>
        <translation>Rename</translation>
    </message>
</context>
<context>
    <name>TemplateAssignChannelsPage</name>
    <message>
        <source>Kanalzuordnung</source>
        <translation>Channel assignment</translation>
    </message>
    <message>
        <source>Nicht gefunden</source>
        <translation>Not found</translation>
    </message>
</context>
<context>
    <name>TemplateListPage</name>
    <message>
        <source>Vorlagen</source>
        <translation>Templates</translation>
    </message>
</context>
<context>
    <name>TemplatePreviewChannelList</name>
    <message>
        <source>Kanal</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Messbereich</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>Keine Kanäle</source>
        <translation>No channels</translation>
    </message>
</context>
<context>
    <name>TemplatePreviewPage</name>
    <message>
        <source>Erstellt</source>
        <translation>Created</translation>
    </message>
    <message>
        <source>Messmethode</source>
        <translation>Measurement method</translation>
    </message>
    <message>
        <source>Datenlogger</source>
        <translation>Data logger</translation>
    </message>
    <message>
        <source>Start/Stopp</source>
        <translation>Start/Stop</translation>
    </message>
    <message>
        <source>Speicherintervall</source>
        <translation>Storage interval</translation>
    </message>
    <message>
        <source>Speicherzeit</source>
        <translation>Storage time</translation>
    </message>
    <message>
        <source>Ringspeicher</source>
        <translation>Ring memory</translation>
    </message>
    <message>
        <source>Wiederholung</source>
        <translation>Auto repeat</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>Trigger-Level</source>
        <translation>Trigger level</translation>
    </message>
    <message>
        <source>Triggereingang</source>
        <translation>Trigger input</translation>
    </message>
    <message>
        <source>Kommentar</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>Ein</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Aus</source>
        <translation>Off</translation>
    </message>
</context>
<context>
    <name>TileTitleBar</name>
    <message>
        <source>Start/Stopp</source>
        <translation>Start/Stop</translation>
    </message>
    <message>
        <source>Datenlogger</source>
        <translation>Data logger</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>Online</translation>
    </message>
</context>
<context>
    <name>TimeDateSettings</name>
    <message>
        <source>Batterie war leer. Bitte Zeit/Datum überprüfen.</source>
        <translation>Battery was empty. Please check time/date.</translation>
    </message>
    <message>
        <source>Zeit unvollständig oder ungültig. Die Uhr wurde nicht gestellt.</source>
        <translation>Time incomplete or invalid. The clock was not set.</translation>
    </message>
    <message>
        <source>Datum unvollständig oder ungültig. Die Uhr wurde nicht gestellt.</source>
        <translation>Date incomplete or invalid. The clock was not set.</translation>
    </message>
</context>
<context>
    <name>TopDrawer</name>
    <message>
        <source>Niedrig</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Mittel</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Hoch</source>
        <translation>High</translation>
    </message>
    <message>
        <source>Aus</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>USB</source>
        <translation>USB</translation>
    </message>
    <message>
        <source>Interner Speicher</source>
        <translation>Internal memory</translation>
    </message>
    <message>
        <source>Helligkeit</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Anzeigefilter</source>
        <translation>Display filter</translation>
    </message>
    <message>
        <source>Automatische Abschaltung</source>
        <translation>Auto power-off</translation>
    </message>
</context>
<context>
    <name>VADCSignalPage</name>
    <message>
        <source>Eingangssignal</source>
        <translation>Input signal</translation>
    </message>
</context>
<context>
    <name>WiFiConnectivitySettings</name>
    <message>
        <source>WPA/WPA2 PSK</source>
        <translation>WPA/WPA2 PSK</translation>
    </message>
    <message>
        <source>Offen</source>
        <translation>Open</translation>
    </message>
</context>
<context>
    <name>managers::BacklightManager</name>
    <message>
        <source>Aus</source>
        <translation>Off</translation>
    </message>
</context>
<context>
    <name>managers::MeasurementoCsvHandler</name>
    <message>
        <source>Messungsdateiname</source>
        <translation>Measurement file name</translation>
    </message>
    <message>
        <source>Messungsname</source>
        <translation>Measurement name</translation>
    </message>
    <message>
        <source>Datum</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Zeit</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Kanalname</source>
        <translation>Channel name</translation>
    </message>
    <message>
        <source>Einheit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Kanalindex</source>
        <translation>Channel index</translation>
    </message>
    <message>
        <source>Zeit [s] / Punkte</source>
        <translation>Time [s] / Points</translation>
    </message>
    <message>
        <source>CSV-Export läuft ...</source>
        <translation>CSV export running ...</translation>
    </message>
    <message>
        <source>CSV-Export fehlgeschlagen</source>
        <translation>CSV export failed</translation>
    </message>
    <message>
        <source>CSV-Dateien auf USB-Stick gespeichert</source>
        <translation>CSV files saved on the USB stick</translation>
    </message>
</context>
<context>
    <name>managers::PopUpManager</name>
    <message>
        <source>Überstrom an USB Host erkannt</source>
        <translation>Overcurrent detected at USB host</translation>
    </message>
    <message>
        <source>Batterie war leer. Bitte Zeit/Datum überprüfen.</source>
        <translation>Battery was empty. Please check time/date.</translation>
    </message>
    <message>
        <source>Batterie lädt</source>
        <translation>Battery charging</translation>
    </message>
    <message>
        <source>Systemneustart…</source>
        <translation>Restarting system…</translation>
    </message>
    <message>
        <source>Gerätetemperatur zu hoch</source>
        <translation>Device temperature too high</translation>
    </message>
    <message>
        <source>USB-Stick nicht eingesteckt. CAN DB nicht gespeichert</source>
        <translation>USB stick not plugged in. CAN DB not saved</translation>
    </message>
    <message>
        <source>Sensor während Messung verloren.</source>
        <translation>Sensor lost during measurement.</translation>
    </message>
    <message>
        <source>Nach neuen Sprachdateien suchen…</source>
        <translation>Searching for new language files…</translation>
    </message>
    <message>
        <source>Keine neue Sprachdatei gefunden.</source>
        <translation>No new language file found.</translation>
    </message>
    <message>
        <source>Firmware Update gefunden.</source>
        <translation>Firmware update found.</translation>
    </message>
    <message>
        <source>Firmware update auf Vxx.yy.zz durchgeführt</source>
        <translation>Firmware updated to Vxx.yy.zz</translation>
    </message>
</context>
<context>
    <name>managers::QtApplicationManager</name>
    <message>
        <source>Sensortabelle fehlt. Es werden keine Sensoren erkannt.</source>
        <translation>Sensor table missing. No sensors will be detected.</translation>
    </message>
    <message>
        <source>Einstellungsdatei beschädigt. Werkseinstellungen werden verwendet.</source>
        <translation>Settings file damaged. Factory settings are used.</translation>
    </message>
</context>
<context>
    <name>managers::StoredFileManager</name>
    <message>
        <source>Die Datei wird gerade verwendet und wurde nicht gelöscht.</source>
        <translation>The file is in use and was not deleted.</translation>
    </message>
</context>
<context>
    <name>managers::SystemStateManager</name>
    <message>
        <source>Automat. Speicherung der Messung</source>
        <translation>Saving the measurement automatically</translation>
    </message>
    <message>
        <source>Automatisch aktiv</source>
        <translation>Automatically on</translation>
    </message>
    <message>
        <source>Automatisch inaktiv</source>
        <translation>Automatically off</translation>
    </message>
    <message>
        <source>Batterie leer. Automat. Speicherung der Messung</source>
        <translation>Battery empty. Saving the measurement automatically</translation>
    </message>
    <message>
        <source>Batterie leer. Gerät fährt herunter.</source>
        <translation>Battery empty. Device is shutting down.</translation>
    </message>
</context>
<context>
    <name>managers::UpdateManager</name>
    <message>
        <source>Update nicht möglich. Batterie unter 50 %, bitte ein Ladegerät anschließen</source>
        <translation>Update not possible. Battery below 50 %, please connect a charger</translation>
    </message>
    <message>
        <source>Firmware-Update fehlgeschlagen</source>
        <translation>Firmware update failed</translation>
    </message>
    <message>
        <source>Update nicht möglich, solange eine Messung läuft oder nicht gespeichert ist</source>
        <translation>Update not possible while a measurement is running or not saved</translation>
    </message>
</context>
</TS>
