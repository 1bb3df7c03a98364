<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="de_DE">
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
    <name>AuxInputSignalPage</name>
    <message>
        <source>Eingangssignal</source>
        <translation>Eingangssignal</translation>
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
    <name>AuxPage</name>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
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
    <name>BackgroundScreen</name>
    <message>
        <source>PC-Modus</source>
        <translation>PC-Modus</translation>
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
</context>
<context>
    <name>CSVFormatSettings</name>
    <message>
        <source>Punkt</source>
        <translation>Punkt</translation>
    </message>
    <message>
        <source>Komma</source>
        <translation>Komma</translation>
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
        <translation>Formel</translation>
    </message>
    <message>
        <source>Kanal %1</source>
        <translation>Kanal %1</translation>
    </message>
    <message>
        <source>nicht zugewiesen</source>
        <translation>nicht zugewiesen</translation>
    </message>
    <message>
        <source>Faktor x</source>
        <translation>Faktor x</translation>
    </message>
    <message>
        <source>CALC zurücksetzen</source>
        <translation>CALC zurücksetzen</translation>
    </message>
</context>
<context>
    <name>CalcFormulaPage</name>
    <message>
        <source>Formel</source>
        <translation>Formel</translation>
    </message>
    <message>
        <source>Subtraktion</source>
        <translation>Subtraktion</translation>
    </message>
    <message>
        <source>Addition</source>
        <translation>Addition</translation>
    </message>
    <message>
        <source>Leistung</source>
        <translation>Leistung</translation>
    </message>
    <message>
        <source>Volumen</source>
        <translation>Volumen</translation>
    </message>
    <message>
        <source>Multiplizieren</source>
        <translation>Multiplizieren</translation>
    </message>
</context>
<context>
    <name>CalcInputPage</name>
    <message>
        <source>Kanal %1</source>
        <translation>Kanal %1</translation>
    </message>
    <message>
        <source>Keine passenden Kanäle</source>
        <translation>Keine passenden Kanäle</translation>
    </message>
</context>
<context>
    <name>ChannelViewFrame</name>
    <message>
        <source>Vorlage speichern</source>
        <translation>Vorlage speichern</translation>
    </message>
    <message>
        <source>Kanäle bearbeiten</source>
        <translation>Kanäle bearbeiten</translation>
    </message>
    <message>
        <source>Zurücksetzen</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Volumen auf 0</source>
        <translation>Volumen auf 0</translation>
    </message>
    <message>
        <source>CH. auf 0</source>
        <translation>CH. auf 0</translation>
    </message>
    <message>
        <source>Delta auf 0</source>
        <translation>Delta auf 0</translation>
    </message>
    <message>
        <source>Wollen Sie die aktuelle Messung wirklich beenden?</source>
        <translation>Wollen Sie die aktuelle Messung wirklich beenden?</translation>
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
        <translation>Messbereich</translation>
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
        <translation>Kanalfarbe auswählen</translation>
    </message>
</context>
<context>
    <name>DisplayEnergySettings</name>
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
    <name>FrontPannelManager</name>
    <message>
        <source>CAN-Sensorerkennung läuft</source>
        <translation>CAN-Sensorerkennung läuft</translation>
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
</context>
<context>
    <name>KeypadsManager</name>
    <message>
        <source>Tasten gesperrt: Der PC zeichnet online auf</source>
        <translation>Tasten gesperrt: Der PC zeichnet online auf</translation>
    </message>
</context>
<context>
    <name>LanguageUpdateList</name>
    <message>
        <source>Sprachdatei ist fehlerhaft und wurde nicht installiert</source>
        <translation>Sprachdatei ist fehlerhaft und wurde nicht installiert</translation>
    </message>
    <message>
        <source>Sprachdatei konnte nicht installiert werden</source>
        <translation>Sprachdatei konnte nicht installiert werden</translation>
    </message>
    <message>
        <source>Sprachdatei wurde erfolgreich installiert</source>
        <translation>Sprachdatei wurde erfolgreich installiert</translation>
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
    <name>MeasurementDataLogger</name>
    <message>
        <source>Aktualisierung der Speicherzeit auf </source>
        <translation>Aktualisierung der Speicherzeit auf </translation>
    </message>
    <message>
        <source>Aktualisierung der Pretriggerzeit auf </source>
        <translation>Aktualisierung der Pretriggerzeit auf </translation>
    </message>
    <message>
        <source>Aktualisierung der Pre-Triggerzeit auf </source>
        <translation>Aktualisierung der Pre-Triggerzeit auf </translation>
    </message>
    <message>
        <source>Maximale Speicherzeit ist </source>
        <translation>Maximale Speicherzeit ist </translation>
    </message>
    <message>
        <source>Trigger-Level außerhalb des gültigen Bereichs</source>
        <translation>Trigger-Level außerhalb des gültigen Bereichs</translation>
    </message>
    <message>
        <source>Der Trigger-Level von %1 liegt außerhalb des Messbereichs und wurde gelöscht</source>
        <translation>Der Trigger-Level von %1 liegt außerhalb des Messbereichs und wurde gelöscht</translation>
    </message>
    <message>
        <source>Der Trigger-Level von %1 passt nicht zu seiner Einheit und wurde gelöscht</source>
        <translation>Der Trigger-Level von %1 passt nicht zu seiner Einheit und wurde gelöscht</translation>
    </message>
    <message>
        <source>Der Trigger wurde gelöscht</source>
        <translation>Der Trigger wurde gelöscht</translation>
    </message>
    <message>
        <source>Der Triggereingang %1 ist ausgeschaltet</source>
        <translation>Der Triggereingang %1 ist ausgeschaltet</translation>
    </message>
    <message>
        <source>Der Triggereingang %1 hat keinen Messwert</source>
        <translation>Der Triggereingang %1 hat keinen Messwert</translation>
    </message>
    <message>
        <source>Der Triggereingang %1 ist nicht angeschlossen</source>
        <translation>Der Triggereingang %1 ist nicht angeschlossen</translation>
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
    <message>
        <source>Messung nicht mehr vorhanden. Verschoben oder gelöscht</source>
        <translation>Messung nicht mehr vorhanden. Verschoben oder gelöscht</translation>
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
    <name>MeasurementManager</name>
    <message>
        <source>Messung konnte nicht gespeichert werden</source>
        <translation>Messung konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Messung gespeichert</source>
        <translation>Messung gespeichert</translation>
    </message>
    <message>
        <source>max. Anzahl Messung auf internem Speicher überschritten</source>
        <translation>max. Anzahl Messung auf internem Speicher überschritten</translation>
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
<context>
    <name>MeasurementSettings</name>
    <message>
        <source>Falsche Datenlogger-Trigger-Konfiguration</source>
        <translation>Falsche Datenlogger-Trigger-Konfiguration</translation>
    </message>
    <message>
        <source>Einstellungen gesperrt, bis die Messung gespeichert oder verworfen ist</source>
        <translation>Einstellungen gesperrt, bis die Messung gespeichert oder verworfen ist</translation>
    </message>
    <message>
        <source>Messung konnte nicht gestartet werden</source>
        <translation>Messung konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>max. Anzahl Messung auf internem Speicher überschritten</source>
        <translation>max. Anzahl Messung auf internem Speicher überschritten</translation>
    </message>
    <message>
        <source>Auto-Repeat beendet, da Speicher voll </source>
        <translation>Auto-Repeat beendet, da Speicher voll </translation>
    </message>
    <message>
        <source>Kein Triggereingang gewählt</source>
        <translation>Kein Triggereingang gewählt</translation>
    </message>
    <message>
        <source>Kein Trigger-Level eingegeben</source>
        <translation>Kein Trigger-Level eingegeben</translation>
    </message>
    <message>
        <source>Auto-Repeat beendet, da der Trigger gelöscht wurde. Die gespeicherten Messungen bleiben erhalten</source>
        <translation>Auto-Repeat beendet, da der Trigger gelöscht wurde. Die gespeicherten Messungen bleiben erhalten</translation>
    </message>
    <message>
        <source>Warten auf den Trigger beendet, da der Trigger gelöscht wurde. Es wurde nichts aufgezeichnet</source>
        <translation>Warten auf den Trigger beendet, da der Trigger gelöscht wurde. Es wurde nichts aufgezeichnet</translation>
    </message>
    <message>
        <source>Messung nicht gestartet: Der PC zeichnet online auf</source>
        <translation>Messung nicht gestartet: Der PC zeichnet online auf</translation>
    </message>
    <message>
        <source>Einstellungen gesperrt: Der PC zeichnet online auf</source>
        <translation>Einstellungen gesperrt: Der PC zeichnet online auf</translation>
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
    <name>MenuCALCChannels</name>
    <message>
        <source>CALC-Kanäle</source>
        <translation>CALC-Kanäle</translation>
    </message>
</context>
<context>
    <name>MenuDeviceInformation</name>
    <message>
        <source>Geräteinformation</source>
        <translation>Geräteinformation</translation>
    </message>
    <message>
        <source>Gerätename</source>
        <translation>Gerätename</translation>
    </message>
    <message>
        <source>Seriennummer</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Hersteller</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>Produktionsdatum</source>
        <translation>Produktionsdatum</translation>
    </message>
    <message>
        <source>Letzte Kalibrierung</source>
        <translation>Letzte Kalibrierung</translation>
    </message>
    <message>
        <source>FW-Version</source>
        <translation>FW-Version</translation>
    </message>
    <message>
        <source>HW-Version</source>
        <translation>HW-Version</translation>
    </message>
    <message>
        <source>FP APP-Version</source>
        <translation>FP APP-Version</translation>
    </message>
    <message>
        <source>FP BTLD-Version</source>
        <translation>FP BTLD-Version</translation>
    </message>
    <message>
        <source>Batterie</source>
        <translation>Batterie</translation>
    </message>
    <message>
        <source>Ladegerät</source>
        <translation>Ladegerät</translation>
    </message>
    <message>
        <source>LAN IP Adresse</source>
        <translation>LAN IP Adresse</translation>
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
        <source>Einheiten</source>
        <translation>Einheiten</translation>
    </message>
    <message>
        <source>Tastatur</source>
        <translation>Tastatur</translation>
    </message>
    <message>
        <source>Anzeige/Energie</source>
        <translation>Anzeige/Energie</translation>
    </message>
    <message>
        <source>Zeit/Datum</source>
        <translation>Zeit/Datum</translation>
    </message>
    <message>
        <source>Messungsstopp aktivieren</source>
        <translation>Messungsstopp aktivieren</translation>
    </message>
    <message>
        <source>CSV-Format</source>
        <translation>CSV-Format</translation>
    </message>
    <message>
        <source>WLAN Verbindung</source>
        <translation>WLAN Verbindung</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsCSVFormat</name>
    <message>
        <source>CSV-Format</source>
        <translation>CSV-Format</translation>
    </message>
    <message>
        <source>Komma</source>
        <translation>Komma</translation>
    </message>
    <message>
        <source>Punkt</source>
        <translation>Punkt</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsDisplayEnergyConfiguration</name>
    <message>
        <source>Anzeige/Energie</source>
        <translation>Anzeige/Energie</translation>
    </message>
    <message>
        <source>Niedrig</source>
        <translation>Niedrig</translation>
    </message>
    <message>
        <source>Mittel</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>Hoch</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Aus</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Helligkeit</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Dimmen des Displays</source>
        <translation>Dimmen des Displays</translation>
    </message>
    <message>
        <source>Anzeigefilter</source>
        <translation>Anzeigefilter</translation>
    </message>
    <message>
        <source>Automatische Abschaltung</source>
        <translation>Automatische Abschaltung</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsKeyboardConfiguration</name>
    <message>
        <source>Tastatur</source>
        <translation>Tastatur</translation>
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
    <name>MenuDeviceSettingsRemoteControlVNCConfiguration</name>
    <message>
        <source>Fernbedienung</source>
        <translation>Fernbedienung</translation>
    </message>
    <message>
        <source>&lt; Kennwort eingeben &gt;</source>
        <translation>&lt; Kennwort eingeben &gt;</translation>
    </message>
    <message>
        <source>Passwort</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Service</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>IP Adresse</source>
        <translation>IP Adresse</translation>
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
        <translation>Durchfluss</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsSelectPowerUnits</name>
    <message>
        <source>Leistung</source>
        <translation>Leistung</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsSelectPressureUnits</name>
    <message>
        <source>Druck</source>
        <translation>Druck</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsSelectRotationalSpeedUnits</name>
    <message>
        <source>Drehzahl</source>
        <translation>Drehzahl</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsSelectTemperatureUnits</name>
    <message>
        <source>Temperatur</source>
        <translation>Temperatur</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsSelectVolumeUnits</name>
    <message>
        <source>Volumen</source>
        <translation>Volumen</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsTimeDateConfiguration</name>
    <message>
        <source>Zeit/Datum</source>
        <translation>Zeit/Datum</translation>
    </message>
    <message>
        <source>Zeit</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Datum</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Zeitformat 24 h</source>
        <translation>Zeitformat 24 h</translation>
    </message>
    <message>
        <source>Datumsformat</source>
        <translation>Datumsformat</translation>
    </message>
    <message>
        <source>Zeit Auto-Sync</source>
        <translation>Zeit Auto-Sync</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsTimeDateSelectDateFormat</name>
    <message>
        <source>Datumsformat</source>
        <translation>Datumsformat</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsUnits</name>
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
</context>
<context>
    <name>MenuDeviceSettingsWiFiConnectivityConfiguration</name>
    <message>
        <source>WiFi-Konnektivität</source>
        <translation>WiFi-Konnektivität</translation>
    </message>
    <message>
        <source>&lt; Kennwort eingeben &gt;</source>
        <translation>&lt; Kennwort eingeben &gt;</translation>
    </message>
    <message>
        <source>Sicherheit</source>
        <translation>Sicherheit</translation>
    </message>
    <message>
        <source>Passwort</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Kanal</source>
        <translation>Kanal</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsWiFiConnectivitySecurityType</name>
    <message>
        <source>Sicherheit</source>
        <translation>Sicherheit</translation>
    </message>
    <message>
        <source>Offen</source>
        <translation>Offen</translation>
    </message>
</context>
<context>
    <name>MenuDeviceSettingsWiFiConnectivitySelectChannel</name>
    <message>
        <source>Kanal</source>
        <translation>Kanal</translation>
    </message>
</context>
<context>
    <name>MenuFileManager</name>
    <message>
        <source>Dateimanager</source>
        <translation>Dateimanager</translation>
    </message>
    <message>
        <source>USB</source>
        <translation>USB</translation>
    </message>
    <message>
        <source>Interner Speicher</source>
        <translation>Interner Speicher</translation>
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
        <translation>Interner Speicher</translation>
    </message>
    <message>
        <source>Messungen</source>
        <translation>Messungen</translation>
    </message>
    <message>
        <source>Vorlagen</source>
        <translation>Vorlagen</translation>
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
    <name>MenuScreen</name>
    <message>
        <source>Menü</source>
        <translation>Menü</translation>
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
        <source>Dateimanager</source>
        <translation>Dateimanager</translation>
    </message>
    <message>
        <source>Messungen, Vorlagen, Screenshots</source>
        <translation>Messungen, Vorlagen, Screenshots</translation>
    </message>
    <message>
        <source>Messmethode</source>
        <translation>Messmethode</translation>
    </message>
    <message>
        <source>AUX-Kanäle</source>
        <translation>AUX-Kanäle</translation>
    </message>
    <message>
        <source>Spannungs-Strom-Frequenz-Wandler</source>
        <translation>Spannungs-Strom-Frequenz-Wandler</translation>
    </message>
    <message>
        <source>CALC-Kanäle</source>
        <translation>CALC-Kanäle</translation>
    </message>
    <message>
        <source>Geräteeinstellungen</source>
        <translation>Geräteeinstellungen</translation>
    </message>
    <message>
        <source>Helligkeit, Einheiten, Sprache, Datum/Uhrzeit, Energie</source>
        <translation>Helligkeit, Einheiten, Sprache, Datum/Uhrzeit, Energie</translation>
    </message>
    <message>
        <source>Geräteinformation</source>
        <translation>Geräteinformation</translation>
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
        <translation>Wandler-Kanal</translation>
    </message>
    <message>
        <source>Kanalname</source>
        <translation>Kanalname</translation>
    </message>
    <message>
        <source>Eingangssignal</source>
        <translation>Eingangssignal</translation>
    </message>
    <message>
        <source>Messbereich</source>
        <translation>Messbereich</translation>
    </message>
</context>
<context>
    <name>MenuVADCChannelMeasurementRangeConfiguration</name>
    <message>
        <source>Messbereich</source>
        <translation>Messbereich</translation>
    </message>
    <message>
        <source>Messbereichsanfang</source>
        <translation>Messbereichsanfang</translation>
    </message>
    <message>
        <source>Messbereichsende</source>
        <translation>Messbereichsende</translation>
    </message>
    <message>
        <source>Einheit</source>
        <translation>Einheit</translation>
    </message>
</context>
<context>
    <name>MenuVADCChannelMeasurementRangeUnitsConfiguration</name>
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
        <source>Frequenz</source>
        <translation>Frequenz</translation>
    </message>
    <message>
        <source>Spannung</source>
        <translation>Spannung</translation>
    </message>
    <message>
        <source>Strom</source>
        <translation>Strom</translation>
    </message>
    <message>
        <source>Benutzerdefiniert</source>
        <translation>Benutzerdefiniert</translation>
    </message>
    <message>
        <source>Benutzerdefinierte Einheit</source>
        <translation>Benutzerdefinierte Einheit</translation>
    </message>
</context>
<context>
    <name>MenuVADCChannels</name>
    <message>
        <source>Spannungs-Strom-Frequenz-Wandler</source>
        <translation>Spannungs-Strom-Frequenz-Wandler</translation>
    </message>
    <message>
        <source>Kein Wandler-Kanal angeschlossen.</source>
        <translation>Kein Wandler-Kanal angeschlossen.</translation>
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
    <name>NameRefusalBar</name>
    <message>
        <source>Der Name darf nicht leer sein.</source>
        <translation>Der Name darf nicht leer sein.</translation>
    </message>
    <message>
        <source>Der Name darf nicht nur aus Punkten und Leerzeichen bestehen.</source>
        <translation>Der Name darf nicht nur aus Punkten und Leerzeichen bestehen.</translation>
    </message>
    <message>
        <source>Der Name ist zu lang.</source>
        <translation>Der Name ist zu lang.</translation>
    </message>
    <message>
        <source>Der Name ist bereits vergeben.</source>
        <translation>Der Name ist bereits vergeben.</translation>
    </message>
    <message>
        <source>Umbenennen fehlgeschlagen</source>
        <translation>Umbenennen fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>PasswordRow</name>
    <message>
        <source>Passwort</source>
        <translation>Passwort</translation>
    </message>
</context>
<context>
    <name>PopUpBar</name>
    <message>
        <source>Nein</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Ja</translation>
    </message>
</context>
<context>
    <name>PowerButtonMenu</name>
    <message>
        <source>Aus</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Sperren</source>
        <translation>Sperren</translation>
    </message>
    <message>
        <source>Anzeige aus</source>
        <translation>Anzeige aus</translation>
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
    <message>
        <source>Anzeigefilter Niedrig</source>
        <translation>Anzeigefilter Niedrig</translation>
    </message>
    <message>
        <source>Anzeigefilter Mittel</source>
        <translation>Anzeigefilter Mittel</translation>
    </message>
    <message>
        <source>Anzeigefilter Hoch</source>
        <translation>Anzeigefilter Hoch</translation>
    </message>
    <message>
        <source>Anzeigefilter Aus</source>
        <translation>Anzeigefilter Aus</translation>
    </message>
    <message>
        <source>CALC-Einstellungen ungültig</source>
        <translation>CALC-Einstellungen ungültig</translation>
    </message>
    <message>
        <source>WLAN verbunden</source>
        <translation>WLAN verbunden</translation>
    </message>
    <message>
        <source>WLAN ausgeschaltet</source>
        <translation>WLAN ausgeschaltet</translation>
    </message>
    <message>
        <source>WLAN-Stick eingesteckt</source>
        <translation>WLAN-Stick eingesteckt</translation>
    </message>
    <message>
        <source>WLAN-Stick entfernt</source>
        <translation>WLAN-Stick entfernt</translation>
    </message>
    <message>
        <source>Speichern auf USB-Stick...</source>
        <translation>Speichern auf USB-Stick...</translation>
    </message>
    <message>
        <source>Speichern auf USB-Stick beendet.</source>
        <translation>Speichern auf USB-Stick beendet.</translation>
    </message>
    <message>
        <source>Speichern auf USB-Stick fehlgeschlagen</source>
        <translation>Speichern auf USB-Stick fehlgeschlagen</translation>
    </message>
    <message>
        <source>USB-Sticks werden nicht erkannt</source>
        <translation>USB-Sticks werden nicht erkannt</translation>
    </message>
    <message>
        <source>Messung auf USB-Stick&#xa0;gespeichert</source>
        <translation>Messung auf USB-Stick&#xa0;gespeichert</translation>
    </message>
    <message>
        <source>Vorlage auf USB-Stick&#xa0;gespeichert</source>
        <translation>Vorlage auf USB-Stick&#xa0;gespeichert</translation>
    </message>
    <message>
        <source>Screenshot auf USB-Stick gespeichert</source>
        <translation>Screenshot auf USB-Stick gespeichert</translation>
    </message>
    <message>
        <source>Kein USB-Stick zum Formatieren eingesteckt</source>
        <translation>Kein USB-Stick zum Formatieren eingesteckt</translation>
    </message>
    <message>
        <source>Formatieren des USB-Sticks fehlgeschlagen</source>
        <translation>Formatieren des USB-Sticks fehlgeschlagen</translation>
    </message>
    <message>
        <source>USB-Stick nach dem Formatieren nicht lesbar</source>
        <translation>USB-Stick nach dem Formatieren nicht lesbar</translation>
    </message>
    <message>
        <source>USB-Stick formatieren? Alle Daten darauf werden gelöscht.</source>
        <translation>USB-Stick formatieren? Alle Daten darauf werden gelöscht.</translation>
    </message>
    <message>
        <source>Subtraktion</source>
        <translation>Subtraktion</translation>
    </message>
    <message>
        <source>Addition</source>
        <translation>Addition</translation>
    </message>
    <message>
        <source>Leistung</source>
        <translation>Leistung</translation>
    </message>
    <message>
        <source>Volumen</source>
        <translation>Volumen</translation>
    </message>
    <message>
        <source>Multiplizieren</source>
        <translation>Multiplizieren</translation>
    </message>
    <message>
        <source>AUX Datenbank voll. Einstellung nicht gespeichert</source>
        <translation>AUX Datenbank voll. Einstellung nicht gespeichert</translation>
    </message>
    <message>
        <source>AUX-Voreinstellung ungültig. Nicht geladen</source>
        <translation>AUX-Voreinstellung ungültig. Nicht geladen</translation>
    </message>
    <message>
        <source>AUX-Voreinstellung geladen. Name oder Einheit angepasst</source>
        <translation>AUX-Voreinstellung geladen. Name oder Einheit angepasst</translation>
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
    <name>ScreenShotManager</name>
    <message>
        <source>max. Anzahl Screenshots auf internem Speicher erreicht</source>
        <translation>max. Anzahl Screenshots auf internem Speicher erreicht</translation>
    </message>
    <message>
        <source>Screenshot gespeichert</source>
        <translation>Screenshot gespeichert</translation>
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
    <message>
        <source>Neuer Name</source>
        <translation>Neuer Name</translation>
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
        <translation>Sensorinformationen</translation>
    </message>
    <message>
        <source>Typ</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Einheit</source>
        <translation>Einheit</translation>
    </message>
    <message>
        <source>Messbereich</source>
        <translation>Messbereich</translation>
    </message>
    <message>
        <source>Produktcode</source>
        <translation>Produktcode</translation>
    </message>
    <message>
        <source>Revisionsnummer</source>
        <translation>Revisionsnummer</translation>
    </message>
    <message>
        <source>Seriennummer</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Baudrate</source>
        <translation>Baudrate</translation>
    </message>
    <message>
        <source>SW-Version</source>
        <translation>SW-Version</translation>
    </message>
    <message>
        <source>HW-Version</source>
        <translation>HW-Version</translation>
    </message>
    <message>
        <source>Hersteller-ID</source>
        <translation>Hersteller-ID</translation>
    </message>
    <message>
        <source>Nachrichten ID</source>
        <translation>Nachrichten ID</translation>
    </message>
    <message>
        <source>Knoten-ID</source>
        <translation>Knoten-ID</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ShutDownScreen</name>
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
    <name>StartUpScreen</name>
    <message>
        <source>Hochfahren</source>
        <translation>Hochfahren</translation>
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
    <name>TemplateListPage</name>
    <message>
        <source>Vorlagen</source>
        <translation>Vorlagen</translation>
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
    <name>TileTitleBar</name>
    <message>
        <source>Start/Stopp</source>
        <translation>Start/Stopp</translation>
    </message>
    <message>
        <source>Datenlogger</source>
        <translation>Datenlogger</translation>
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
        <translation>Batterie war leer. Bitte Zeit/Datum überprüfen.</translation>
    </message>
    <message>
        <source>Zeit unvollständig oder ungültig. Die Uhr wurde nicht gestellt.</source>
        <translation>Zeit unvollständig oder ungültig. Die Uhr wurde nicht gestellt.</translation>
    </message>
    <message>
        <source>Datum unvollständig oder ungültig. Die Uhr wurde nicht gestellt.</source>
        <translation>Datum unvollständig oder ungültig. Die Uhr wurde nicht gestellt.</translation>
    </message>
</context>
<context>
    <name>TopDrawer</name>
    <message>
        <source>Niedrig</source>
        <translation>Niedrig</translation>
    </message>
    <message>
        <source>Mittel</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>Hoch</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Aus</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>USB</source>
        <translation>USB</translation>
    </message>
    <message>
        <source>Interner Speicher</source>
        <translation>Interner Speicher</translation>
    </message>
    <message>
        <source>Helligkeit</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Anzeigefilter</source>
        <translation>Anzeigefilter</translation>
    </message>
    <message>
        <source>Automatische Abschaltung</source>
        <translation>Automatische Abschaltung</translation>
    </message>
</context>
<context>
    <name>VADCSignalPage</name>
    <message>
        <source>Eingangssignal</source>
        <translation>Eingangssignal</translation>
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
        <translation>Offen</translation>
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
    <name>managers::PopUpManager</name>
    <message>
        <source>Überstrom an USB Host erkannt</source>
        <translation>Überstrom an USB Host erkannt</translation>
    </message>
    <message>
        <source>Batterie war leer. Bitte Zeit/Datum überprüfen.</source>
        <translation>Batterie war leer. Bitte Zeit/Datum überprüfen.</translation>
    </message>
    <message>
        <source>Batterie lädt</source>
        <translation>Batterie lädt</translation>
    </message>
    <message>
        <source>Systemneustart…</source>
        <translation>Systemneustart…</translation>
    </message>
    <message>
        <source>Gerätetemperatur zu hoch</source>
        <translation>Gerätetemperatur zu hoch</translation>
    </message>
    <message>
        <source>USB-Stick nicht eingesteckt. CAN DB nicht gespeichert</source>
        <translation>USB-Stick nicht eingesteckt. CAN DB nicht gespeichert</translation>
    </message>
    <message>
        <source>Sensor während Messung verloren.</source>
        <translation>Sensor während Messung verloren.</translation>
    </message>
    <message>
        <source>Nach neuen Sprachdateien suchen…</source>
        <translation>Nach neuen Sprachdateien suchen…</translation>
    </message>
    <message>
        <source>Keine neue Sprachdatei gefunden.</source>
        <translation>Keine neue Sprachdatei gefunden.</translation>
    </message>
    <message>
        <source>Firmware Update gefunden.</source>
        <translation>Firmware Update gefunden.</translation>
    </message>
    <message>
        <source>Firmware update auf Vxx.yy.zz durchgeführt</source>
        <translation>Firmware update auf Vxx.yy.zz durchgeführt</translation>
    </message>
</context>
<context>
    <name>managers::QtApplicationManager</name>
    <message>
        <source>Sensortabelle fehlt. Es werden keine Sensoren erkannt.</source>
        <translation>Sensortabelle fehlt. Es werden keine Sensoren erkannt.</translation>
    </message>
    <message>
        <source>Einstellungsdatei beschädigt. Werkseinstellungen werden verwendet.</source>
        <translation>Einstellungsdatei beschädigt. Werkseinstellungen werden verwendet.</translation>
    </message>
</context>
<context>
    <name>managers::StoredFileManager</name>
    <message>
        <source>Die Datei wird gerade verwendet und wurde nicht gelöscht.</source>
        <translation>Die Datei wird gerade verwendet und wurde nicht gelöscht.</translation>
    </message>
</context>
<context>
    <name>managers::SystemStateManager</name>
    <message>
        <source>Automat. Speicherung der Messung</source>
        <translation>Automat. Speicherung der Messung</translation>
    </message>
    <message>
        <source>Automatisch aktiv</source>
        <translation>Automatisch aktiv</translation>
    </message>
    <message>
        <source>Automatisch inaktiv</source>
        <translation>Automatisch inaktiv</translation>
    </message>
    <message>
        <source>Batterie leer. Automat. Speicherung der Messung</source>
        <translation>Batterie leer. Automat. Speicherung der Messung</translation>
    </message>
    <message>
        <source>Batterie leer. Gerät fährt herunter.</source>
        <translation>Batterie leer. Gerät fährt herunter.</translation>
    </message>
</context>
<context>
    <name>managers::UpdateManager</name>
    <message>
        <source>Update nicht möglich. Batterie unter 50 %, bitte ein Ladegerät anschließen</source>
        <translation>Update nicht möglich. Batterie unter 50 %, bitte ein Ladegerät anschließen</translation>
    </message>
    <message>
        <source>Firmware-Update fehlgeschlagen</source>
        <translation>Firmware-Update fehlgeschlagen</translation>
    </message>
    <message>
        <source>Update nicht möglich, solange eine Messung läuft oder nicht gespeichert ist</source>
        <translation>Update nicht möglich, solange eine Messung läuft oder nicht gespeichert ist</translation>
    </message>
</context>
</TS>
