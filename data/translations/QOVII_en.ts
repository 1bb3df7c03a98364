<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="de_DE">
    <context>
        <name>StartUpScreen</name>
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
            <source>Datum und Uhrzeit</source>
            <translation>Date and time</translation>
        </message>
        <message>
            <source>Einheiten</source>
            <translation>Units</translation>
        </message>
        <message>
            <source>Display</source>
            <translation>Display</translation>
        </message>
        <message>
            <source>Energie</source>
            <translation>Power</translation>
        </message>
        <message>
            <source>Tastatur</source>
            <translation>Keyboard</translation>
        </message>
        <message>
            <source>Geräteinformationen</source>
            <translation>Device information</translation>
        </message>
    </context>
    <context>
        <name>PowerButtonMenu</name>
        <message>
            <source>Ausschalten</source>
            <translation>Power off</translation>
        </message>
        <message>
            <source>Touch sperren</source>
            <translation>Lock touch</translation>
        </message>
        <message>
            <source>Display aus</source>
            <translation>Display off</translation>
        </message>
        <message>
            <source>Abbrechen</source>
            <translation>Cancel</translation>
        </message>
    </context>
    <context>
        <name>Messages</name>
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
        <message>
            <source>Überstrom-AUX-Sensor</source>
            <translation>Over-current AUX sensor</translation>
        </message>
        <message>
            <source>Überstrom-CAN-Sensor</source>
            <translation>Over-current CAN sensor</translation>
        </message>
        <message>
            <source>Überstrom-INA4-Sensor</source>
            <translation>Over-current INA4 sensor</translation>
        </message>
        <message>
            <source>Überstrom-INA3-Sensor</source>
            <translation>Over-current INA3 sensor</translation>
        </message>
        <message>
            <source>Überstrom-INA2-Sensor</source>
            <translation>Over-current INA2 sensor</translation>
        </message>
        <message>
            <source>Überstrom-INA1-Sensor</source>
            <translation>Over-current INA1 sensor</translation>
        </message>
        <message>
            <source>CAN-Sensorerkennung läuft</source>
            <translation>CAN sensor detection running</translation>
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
            <translation>More than 6 CAN sensors connected</translation>
        </message>
        <message>
            <source>Sprachdatei wurde erfolgreich installiert</source>
            <translation>Language file installed</translation>
        </message>
        <message>
            <source>Sprachdatei ist fehlerhaft und wurde nicht installiert</source>
            <translation>Language file is damaged and was not installed</translation>
        </message>
        <message>
            <source>Sprachdatei konnte nicht installiert werden</source>
            <translation>Language file could not be installed</translation>
        </message>
        <message>
            <source>Batterie leer. Automat. Speicherung der Messung</source>
            <translation>Battery empty. Saving the measurement automatically</translation>
        </message>
        <message>
            <source>Batterie leer. Gerät fährt herunter.</source>
            <translation>Battery empty. The device is shutting down.</translation>
        </message>
        <message>
            <source>Firmware-Update fehlgeschlagen</source>
            <translation>Firmware update failed</translation>
        </message>
        <message>
            <source>Update nicht möglich. Batterie unter 50 %, bitte ein Ladegerät anschließen</source>
            <translation>Update not possible. Battery below 50 %, please connect a charger</translation>
        </message>
    </context>
    <context>
        <name>ShutDownScreen</name>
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
        <name>managers::SystemStateManager</name>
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
        <name>managers::BacklightManager</name>
        <message>
            <source>Aus</source>
            <translation>Off</translation>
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
    </context>
    <context>
        <name>MenuAuxChannels</name>
        <message>
            <source>AUX-Kanäle</source>
            <translation>AUX channels</translation>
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
        <name>AuxInputSignalPage</name>
        <message>
            <source>Eingangssignal</source>
            <translation>Input signal</translation>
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
        <name>AuxLibraryPage</name>
        <message>
            <source>AUX-Bibliothek</source>
            <translation>AUX library</translation>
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
        <name>MethodPage</name>
        <message>
            <source>Abbrechen</source>
            <translation>Cancel</translation>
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
        <name>ChannelViewFrame</name>
        <message>
            <source>Vorlage speichern</source>
            <translation>Save template</translation>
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
        <name>TemplateListPage</name>
        <message>
            <source>Vorlagen</source>
            <translation>Templates</translation>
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
        <name>MeasurementLoadPreview</name>
        <message>
            <source>Messung ist beschädigt</source>
            <translation>Measurement is damaged</translation>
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
</TS>
