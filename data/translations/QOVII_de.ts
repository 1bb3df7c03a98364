<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="de_DE">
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
            <translation>Sprache</translation>
        </message>
        <message>
            <source>Nach einer neuen Sprache suchen</source>
            <translation>Nach einer neuen Sprache suchen</translation>
        </message>
    </context>
    <context>
        <name>MenuDeviceSettingsLanguageInstallNewLanguage</name>
        <message>
            <source>Sprachaktualisierung</source>
            <translation>Sprachaktualisierung</translation>
        </message>
        <message>
            <source>Neue Sprache auf USB-Stick gefunden. Möchten Sie es installieren?</source>
            <translation>Neue Sprache auf USB-Stick gefunden. Möchten Sie es installieren?</translation>
        </message>
    </context>
    <context>
        <name>MenuDeviceSettings</name>
        <message>
            <source>Geräteeinstellungen</source>
            <translation>Geräteeinstellungen</translation>
        </message>
        <message>
            <source>Sprache</source>
            <translation>Sprache</translation>
        </message>
        <message>
            <source>Datum und Uhrzeit</source>
            <translation>Datum und Uhrzeit</translation>
        </message>
        <message>
            <source>Einheiten</source>
            <translation>Einheiten</translation>
        </message>
        <message>
            <source>Display</source>
            <translation>Display</translation>
        </message>
        <message>
            <source>Energie</source>
            <translation>Energie</translation>
        </message>
        <message>
            <source>Tastatur</source>
            <translation>Tastatur</translation>
        </message>
        <message>
            <source>Geräteinformationen</source>
            <translation>Geräteinformationen</translation>
        </message>
    </context>
    <context>
        <name>PowerButtonMenu</name>
        <message>
            <source>Ausschalten</source>
            <translation>Ausschalten</translation>
        </message>
        <message>
            <source>Touch sperren</source>
            <translation>Touch sperren</translation>
        </message>
        <message>
            <source>Display aus</source>
            <translation>Display aus</translation>
        </message>
        <message>
            <source>Abbrechen</source>
            <translation>Abbrechen</translation>
        </message>
    </context>
    <context>
        <name>Messages</name>
        <message>
            <source>Batterie schwach. Ladegerät anschließen</source>
            <translation>Batterie schwach. Ladegerät anschließen</translation>
        </message>
        <message>
            <source>Temperatur zu hoch. Batterie wird nicht geladen.</source>
            <translation>Temperatur zu hoch. Batterie wird nicht geladen.</translation>
        </message>
        <message>
            <source>Temperatur zu gering. Batterie wird nicht geladen.</source>
            <translation>Temperatur zu gering. Batterie wird nicht geladen.</translation>
        </message>
        <message>
            <source>Überstrom-AUX-Sensor</source>
            <translation>Überstrom-AUX-Sensor</translation>
        </message>
        <message>
            <source>Überstrom-CAN-Sensor</source>
            <translation>Überstrom-CAN-Sensor</translation>
        </message>
        <message>
            <source>Überstrom-INA4-Sensor</source>
            <translation>Überstrom-INA4-Sensor</translation>
        </message>
        <message>
            <source>Überstrom-INA3-Sensor</source>
            <translation>Überstrom-INA3-Sensor</translation>
        </message>
        <message>
            <source>Überstrom-INA2-Sensor</source>
            <translation>Überstrom-INA2-Sensor</translation>
        </message>
        <message>
            <source>Überstrom-INA1-Sensor</source>
            <translation>Überstrom-INA1-Sensor</translation>
        </message>
        <message>
            <source>CAN-Sensorerkennung läuft</source>
            <translation>CAN-Sensorerkennung läuft</translation>
        </message>
        <message>
            <source>Firmware-Aktualisierung Sensor Eingänge...</source>
            <translation>Firmware-Aktualisierung Sensor Eingänge...</translation>
        </message>
        <message>
            <source>Firmware-Aktualisierung Sensor Eingänge abgeschlossen</source>
            <translation>Firmware-Aktualisierung Sensor Eingänge abgeschlossen</translation>
        </message>
        <message>
            <source>Firmware-Aktualisierung Sensor Eingänge fehlgeschlagen</source>
            <translation>Firmware-Aktualisierung Sensor Eingänge fehlgeschlagen</translation>
        </message>
        <message>
            <source>Max. Anzahl von 6 angeschlossenen CAN-Sensoren überschritten</source>
            <translation>Max. Anzahl von 6 angeschlossenen CAN-Sensoren überschritten</translation>
        </message>
        <message>
            <source>Sprachdatei wurde erfolgreich installiert</source>
            <translation>Sprachdatei wurde erfolgreich installiert</translation>
        </message>
        <message>
            <source>Sprachdatei ist fehlerhaft und wurde nicht installiert</source>
            <translation>Sprachdatei ist fehlerhaft und wurde nicht installiert</translation>
        </message>
        <message>
            <source>Sprachdatei konnte nicht installiert werden</source>
            <translation>Sprachdatei konnte nicht installiert werden</translation>
        </message>
        <message>
            <source>Batterie leer. Automat. Speicherung der Messung</source>
            <translation>Batterie leer. Automat. Speicherung der Messung</translation>
        </message>
        <message>
            <source>Batterie leer. Gerät fährt herunter.</source>
            <translation>Batterie leer. Gerät fährt herunter.</translation>
        </message>
        <message>
            <source>Firmware-Update fehlgeschlagen</source>
            <translation>Firmware-Update fehlgeschlagen</translation>
        </message>
        <message>
            <source>Update nicht möglich. Batterie unter 50 %, bitte ein Ladegerät anschließen</source>
            <translation>Update nicht möglich. Batterie unter 50 %, bitte ein Ladegerät anschließen</translation>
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
            <translation>Abschalten</translation>
        </message>
        <message>
            <source>Neustart</source>
            <translation>Neustart</translation>
        </message>
    </context>
    <context>
        <name>managers::SystemStateManager</name>
        <message>
            <source>Automatisch aktiv</source>
            <translation>Automatisch aktiv</translation>
        </message>
        <message>
            <source>Automatisch inaktiv</source>
            <translation>Automatisch inaktiv</translation>
        </message>
    </context>
    <context>
        <name>managers::BacklightManager</name>
        <message>
            <source>Aus</source>
            <translation>Aus</translation>
        </message>
    </context>
    <context>
        <name>QObject</name>
        <message>
            <source>Die AUX-Bibliothek ist beschädigt</source>
            <translation>Die AUX-Bibliothek ist beschädigt</translation>
        </message>
        <message>
            <source>USB-Stick nicht eingesteckt. AUX DB nicht gespeichert</source>
            <translation>USB-Stick nicht eingesteckt. AUX DB nicht gespeichert</translation>
        </message>
        <message>
            <source>Einstellung in AUX Datenbank gespeichert</source>
            <translation>Einstellung in AUX Datenbank gespeichert</translation>
        </message>
        <message>
            <source>Vorlage gespeichert</source>
            <translation>Vorlage gespeichert</translation>
        </message>
        <message>
            <source>max. Anzahl Templates auf internem Speicher überschritten</source>
            <translation>max. Anzahl Templates auf internem Speicher überschritten</translation>
        </message>
        <message>
            <source>Ungültiger Vorlagenname</source>
            <translation>Ungültiger Vorlagenname</translation>
        </message>
        <message>
            <source>Vorlage ist beschädigt</source>
            <translation>Vorlage ist beschädigt</translation>
        </message>
    </context>
    <context>
        <name>MenuAuxChannels</name>
        <message>
            <source>AUX-Kanäle</source>
            <translation>AUX-Kanäle</translation>
        </message>
    </context>
    <context>
        <name>AuxPage</name>
        <message>
            <source>Abbrechen</source>
            <translation>Abbrechen</translation>
        </message>
    </context>
    <context>
        <name>AuxConfigurationPage</name>
        <message>
            <source>Konfiguration</source>
            <translation>Konfiguration</translation>
        </message>
        <message>
            <source>Speichern</source>
            <translation>Speichern</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Name</translation>
        </message>
        <message>
            <source>Eingangssignal</source>
            <translation>Eingangssignal</translation>
        </message>
        <message>
            <source>Anzeigewert</source>
            <translation>Anzeigewert</translation>
        </message>
        <message>
            <source>Einheit</source>
            <translation>Einheit</translation>
        </message>
        <message>
            <source>AUX-Bibliothek</source>
            <translation>AUX-Bibliothek</translation>
        </message>
        <message>
            <source>Kein USB-Stick</source>
            <translation>Kein USB-Stick</translation>
        </message>
    </context>
    <context>
        <name>AuxInputSignalPage</name>
        <message>
            <source>Eingangssignal</source>
            <translation>Eingangssignal</translation>
        </message>
    </context>
    <context>
        <name>AuxDisplayValuePage</name>
        <message>
            <source>Anzeigewert</source>
            <translation>Anzeigewert</translation>
        </message>
        <message>
            <source>Max. Wert</source>
            <translation>Max. Wert</translation>
        </message>
        <message>
            <source>Min. Wert</source>
            <translation>Min. Wert</translation>
        </message>
    </context>
    <context>
        <name>AuxUnitsPage</name>
        <message>
            <source>Einheit</source>
            <translation>Einheit</translation>
        </message>
        <message>
            <source>Druck</source>
            <translation>Druck</translation>
        </message>
        <message>
            <source>Temperatur</source>
            <translation>Temperatur</translation>
        </message>
        <message>
            <source>Durchfluss</source>
            <translation>Durchfluss</translation>
        </message>
        <message>
            <source>Drehzahl</source>
            <translation>Drehzahl</translation>
        </message>
        <message>
            <source>Volumen</source>
            <translation>Volumen</translation>
        </message>
        <message>
            <source>Leistung</source>
            <translation>Leistung</translation>
        </message>
        <message>
            <source>Benutzerdefiniert</source>
            <translation>Benutzerdefiniert</translation>
        </message>
    </context>
    <context>
        <name>AuxLibraryPage</name>
        <message>
            <source>AUX-Bibliothek</source>
            <translation>AUX-Bibliothek</translation>
        </message>
    </context>
    <context>
        <name>MeasurementInformation</name>
        <message>
            <source>Messinformationen</source>
            <translation>Messinformationen</translation>
        </message>
        <message>
            <source>Start/Stopp</source>
            <translation>Start/Stopp</translation>
        </message>
        <message>
            <source>Datenlogger</source>
            <translation>Datenlogger</translation>
        </message>
        <message>
            <source>Messmethode</source>
            <translation>Messmethode</translation>
        </message>
        <message>
            <source>Startdatum/-uhrzeit</source>
            <translation>Startdatum/-uhrzeit</translation>
        </message>
        <message>
            <source>Speicherzeit</source>
            <translation>Speicherzeit</translation>
        </message>
        <message>
            <source>Speicherintervall</source>
            <translation>Speicherintervall</translation>
        </message>
        <message>
            <source>Trigger-Kanal</source>
            <translation>Trigger-Kanal</translation>
        </message>
        <message>
            <source>Trigger Level</source>
            <translation>Trigger Level</translation>
        </message>
        <message>
            <source>Steigend</source>
            <translation>Steigend</translation>
        </message>
        <message>
            <source>Fallen</source>
            <translation>Fallen</translation>
        </message>
        <message>
            <source>Ringpuffer</source>
            <translation>Ringpuffer</translation>
        </message>
        <message>
            <source>Ein</source>
            <translation>Ein</translation>
        </message>
        <message>
            <source>Aus</source>
            <translation>Aus</translation>
        </message>
        <message>
            <source>Automatische Wiederholung</source>
            <translation>Automatische Wiederholung</translation>
        </message>
        <message>
            <source>An</source>
            <translation>An</translation>
        </message>
        <message>
            <source>(dynamisch)</source>
            <translation>(dynamisch)</translation>
        </message>
        <message>
            <source>Datei Format</source>
            <translation>Datei Format</translation>
        </message>
        <message>
            <source>Kanäle</source>
            <translation>Kanäle</translation>
        </message>
        <message>
            <source>Wollen Sie die aktuelle Messung wirklich beenden?</source>
            <translation>Wollen Sie die aktuelle Messung wirklich beenden?</translation>
        </message>
    </context>
    <context>
        <name>SaveMeasurement</name>
        <message>
            <source>Messung speichern</source>
            <translation>Messung speichern</translation>
        </message>
        <message>
            <source>Abbrechen</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Name</translation>
        </message>
        <message>
            <source>Kommentar</source>
            <translation>Kommentar</translation>
        </message>
    </context>
    <context>
        <name>MenuMeasurementMethodDataloggerConfiguration</name>
        <message>
            <source>Datenlogger</source>
            <translation>Datenlogger</translation>
        </message>
        <message>
            <source>Dateiname</source>
            <translation>Dateiname</translation>
        </message>
        <message>
            <source>Speicherintervall</source>
            <translation>Speicherintervall</translation>
        </message>
        <message>
            <source>Speicherzeit</source>
            <translation>Speicherzeit</translation>
        </message>
        <message>
            <source>Pre-Triggerzeit</source>
            <translation>Pre-Triggerzeit</translation>
        </message>
        <message>
            <source>Trigger</source>
            <translation>Trigger</translation>
        </message>
        <message>
            <source>&lt;Trigger konfigurieren&gt;</source>
            <translation>&lt;Trigger konfigurieren&gt;</translation>
        </message>
        <message>
            <source>Ringspeicher</source>
            <translation>Ringspeicher</translation>
        </message>
        <message>
            <source>Automatische Wiederholung</source>
            <translation>Automatische Wiederholung</translation>
        </message>
        <message>
            <source>Die Messungen starten automatisch</source>
            <translation>Die Messungen starten automatisch</translation>
        </message>
    </context>
    <context>
        <name>MenuMeasurementMethodDataloggerPreTriggerTime</name>
        <message>
            <source>Pre-Triggerzeit</source>
            <translation>Pre-Triggerzeit</translation>
        </message>
        <message>
            <source>Aus</source>
            <translation>Aus</translation>
        </message>
    </context>
    <context>
        <name>MenuMeasurementMethodDataloggerStorageRate</name>
        <message>
            <source>Speicherintervall</source>
            <translation>Speicherintervall</translation>
        </message>
        <message>
            <source>Nur für AUX</source>
            <translation>Nur für AUX</translation>
        </message>
    </context>
    <context>
        <name>MenuMeasurementMethodDataloggerStorageTime</name>
        <message>
            <source>Speicherzeit</source>
            <translation>Speicherzeit</translation>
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
            <translation>Trigger-Level</translation>
        </message>
        <message>
            <source>Triggereingang</source>
            <translation>Triggereingang</translation>
        </message>
        <message>
            <source>Trigger-Flanke</source>
            <translation>Trigger-Flanke</translation>
        </message>
        <message>
            <source>Steigend</source>
            <translation>Steigend</translation>
        </message>
        <message>
            <source>Fallen</source>
            <translation>Fallen</translation>
        </message>
    </context>
    <context>
        <name>MenuMeasurementMethodDataloggerTriggerSetTriggerInput</name>
        <message>
            <source>Triggereingang</source>
            <translation>Triggereingang</translation>
        </message>
    </context>
    <context>
        <name>MenuMeasurementMethodDataloggerTriggerSetTriggerSlope</name>
        <message>
            <source>Trigger-Flanke</source>
            <translation>Trigger-Flanke</translation>
        </message>
        <message>
            <source>Steigend</source>
            <translation>Steigend</translation>
        </message>
        <message>
            <source>Fallend</source>
            <translation>Fallend</translation>
        </message>
    </context>
    <context>
        <name>MenuMeasurementMethodSelection</name>
        <message>
            <source>Messmethode</source>
            <translation>Messmethode</translation>
        </message>
        <message>
            <source>Start/Stopp</source>
            <translation>Start/Stopp</translation>
        </message>
        <message>
            <source>Datenlogger</source>
            <translation>Datenlogger</translation>
        </message>
        <message>
            <source>Trigger-Level = </source>
            <translation>Trigger-Level = </translation>
        </message>
    </context>
    <context>
        <name>MethodPage</name>
        <message>
            <source>Abbrechen</source>
            <translation>Abbrechen</translation>
        </message>
    </context>
    <context>
        <name>SaveTemplate</name>
        <message>
            <source>Vorlage speichern</source>
            <translation>Vorlage speichern</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Name</translation>
        </message>
        <message>
            <source>Kommentar</source>
            <translation>Kommentar</translation>
        </message>
    </context>
    <context>
        <name>ChannelViewFrame</name>
        <message>
            <source>Vorlage speichern</source>
            <translation>Vorlage speichern</translation>
        </message>
    </context>
    <context>
        <name>StoredFileListPage</name>
        <message>
            <source>Optionen</source>
            <translation>Optionen</translation>
        </message>
        <message>
            <source>Alle Dateien auswählen</source>
            <translation>Alle Dateien auswählen</translation>
        </message>
        <message>
            <source>Löschen</source>
            <translation>Löschen</translation>
        </message>
        <message>
            <source>Umbenennen</source>
            <translation>Umbenennen</translation>
        </message>
    </context>
    <context>
        <name>TemplateListPage</name>
        <message>
            <source>Vorlagen</source>
            <translation>Vorlagen</translation>
        </message>
    </context>
    <context>
        <name>MeasurementListPage</name>
        <message>
            <source>Messungen</source>
            <translation>Messungen</translation>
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
            <translation>Erstellt</translation>
        </message>
        <message>
            <source>Messmethode</source>
            <translation>Messmethode</translation>
        </message>
        <message>
            <source>Datenlogger</source>
            <translation>Datenlogger</translation>
        </message>
        <message>
            <source>Start/Stopp</source>
            <translation>Start/Stopp</translation>
        </message>
        <message>
            <source>Speicherintervall</source>
            <translation>Speicherintervall</translation>
        </message>
        <message>
            <source>Speicherzeit</source>
            <translation>Speicherzeit</translation>
        </message>
        <message>
            <source>Ringspeicher</source>
            <translation>Ringspeicher</translation>
        </message>
        <message>
            <source>Wiederholung</source>
            <translation>Wiederholung</translation>
        </message>
        <message>
            <source>Trigger</source>
            <translation>Trigger</translation>
        </message>
        <message>
            <source>Trigger-Level</source>
            <translation>Trigger-Level</translation>
        </message>
        <message>
            <source>Triggereingang</source>
            <translation>Triggereingang</translation>
        </message>
        <message>
            <source>Kommentar</source>
            <translation>Kommentar</translation>
        </message>
        <message>
            <source>Ein</source>
            <translation>Ein</translation>
        </message>
        <message>
            <source>Aus</source>
            <translation>Aus</translation>
        </message>
    </context>
    <context>
        <name>TemplatePreviewChannelList</name>
        <message>
            <source>Kanal</source>
            <translation>Kanal</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Name</translation>
        </message>
        <message>
            <source>Messbereich</source>
            <translation>Messbereich</translation>
        </message>
        <message>
            <source>Keine Kanäle</source>
            <translation>Keine Kanäle</translation>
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
            <translation>Update auf USB-Laufwerk gefunden. Möchten Sie es installieren?</translation>
        </message>
        <message>
            <source>Derzeit installiert: </source>
            <translation>Derzeit installiert: </translation>
        </message>
        <message>
            <source> Gefunden: </source>
            <translation> Gefunden: </translation>
        </message>
    </context>
    <context>
        <name>TemplateAssignChannelsPage</name>
        <message>
            <source>Kanalzuordnung</source>
            <translation>Kanalzuordnung</translation>
        </message>
        <message>
            <source>Nicht gefunden</source>
            <translation>Nicht gefunden</translation>
        </message>
    </context>
    <context>
        <name>LoadedStandardTemplateAtStartUp</name>
        <message>
            <source>Geladene Vorlage</source>
            <translation>Geladene Vorlage</translation>
        </message>
        <message>
            <source>Möchten Sie mit Ihrer letzten Konfiguration fortfahren?</source>
            <translation>Möchten Sie mit Ihrer letzten Konfiguration fortfahren?</translation>
        </message>
    </context>
    <context>
        <name>MeasurementLoadPreview</name>
        <message>
            <source>Messung ist beschädigt</source>
            <translation>Messung ist beschädigt</translation>
        </message>
    </context>
    <context>
        <name>MeasurementLoadDataList</name>
        <message>
            <source>Messung wird geladen ...</source>
            <translation>Messung wird geladen ...</translation>
        </message>
        <message>
            <source>Messung geladen</source>
            <translation>Messung geladen</translation>
        </message>
        <message>
            <source>Messung ist beschädigt</source>
            <translation>Messung ist beschädigt</translation>
        </message>
    </context>
    <context>
        <name>managers::MeasurementoCsvHandler</name>
        <message>
            <source>Messungsdateiname</source>
            <translation>Messungsdateiname</translation>
        </message>
        <message>
            <source>Messungsname</source>
            <translation>Messungsname</translation>
        </message>
        <message>
            <source>Datum</source>
            <translation>Datum</translation>
        </message>
        <message>
            <source>Zeit</source>
            <translation>Zeit</translation>
        </message>
        <message>
            <source>Kanalname</source>
            <translation>Kanalname</translation>
        </message>
        <message>
            <source>Einheit</source>
            <translation>Einheit</translation>
        </message>
        <message>
            <source>Kanalindex</source>
            <translation>Kanalindex</translation>
        </message>
        <message>
            <source>Zeit [s] / Punkte</source>
            <translation>Zeit [s] / Punkte</translation>
        </message>
        <message>
            <source>CSV-Export läuft ...</source>
            <translation>CSV-Export läuft ...</translation>
        </message>
        <message>
            <source>CSV-Export fehlgeschlagen</source>
            <translation>CSV-Export fehlgeschlagen</translation>
        </message>
        <message>
            <source>CSV-Dateien auf USB-Stick gespeichert</source>
            <translation>CSV-Dateien auf USB-Stick gespeichert</translation>
        </message>
    </context>
    <context>
        <name>MeasurementPreviewRows</name>
        <message>
            <source>Messmethode</source>
            <translation>Messmethode</translation>
        </message>
        <message>
            <source>Startdatum/-zeit</source>
            <translation>Startdatum/-zeit</translation>
        </message>
        <message>
            <source>Stoppdatum/-zeit</source>
            <translation>Stoppdatum/-zeit</translation>
        </message>
        <message>
            <source>Speicherzeit</source>
            <translation>Speicherzeit</translation>
        </message>
        <message>
            <source>Speicherintervall</source>
            <translation>Speicherintervall</translation>
        </message>
        <message>
            <source>Ringspeicher</source>
            <translation>Ringspeicher</translation>
        </message>
        <message>
            <source>Automatische Wiederholung</source>
            <translation>Automatische Wiederholung</translation>
        </message>
        <message>
            <source>Pre-Triggerzeit</source>
            <translation>Pre-Triggerzeit</translation>
        </message>
        <message>
            <source>Trigger-Kanal</source>
            <translation>Trigger-Kanal</translation>
        </message>
        <message>
            <source>Trigger-Level</source>
            <translation>Trigger-Level</translation>
        </message>
        <message>
            <source>Kanäle</source>
            <translation>Kanäle</translation>
        </message>
        <message>
            <source>Kommentar</source>
            <translation>Kommentar</translation>
        </message>
        <message>
            <source>Ein</source>
            <translation>Ein</translation>
        </message>
        <message>
            <source>Aus</source>
            <translation>Aus</translation>
        </message>
        <message>
            <source>Start/Stopp</source>
            <translation>Start/Stopp</translation>
        </message>
        <message>
            <source>Datenlogger</source>
            <translation>Datenlogger</translation>
        </message>
    </context>
</TS>
