#include <cstdint>
#include <string>

#include "frame/runtime.h"

namespace opx {

namespace {
// One message without its module prefix. Several codes carry the same sentence, such as 2001,
// 5001, 6001 and 13006 for a time-out, and only the prefix tells the reader which protocol
// reported it.
struct Message {
    // Must be unique: the search takes the first row with the code, so a second one would never be
    // reached. The numeric order of the rows is for the reader; the search does not depend on it.
    int32_t code;
    // UTF-8 until errorText converts it, so lengths differ between the two: "ü" takes two bytes
    // here and one in the result. Markers such as #1# and #2# in 5008 come out of errorText
    // unchanged and have to be replaced by whoever raises that error.
    const char *text;
};

// Messages of all modules, by code. Source files are UTF-8; the stored texts are Windows-1252.
const Message kMessages[] = {
    {1, "Die von der Anwendung erwartete Library Version wird nicht unterstützt."},
    {2, "Bibliotek nicht initialisiert."},
    {3, "Nicht genügend Resourcen."},
    {4, "DLL konnte nicht geladen werden."},
    {5, "Das Gerät wird von dieser Funktion nicht unterstützt."},
    {6, "Die Verbindung zum Gerät ist nicht aufgebaut."},
    {1001, "Kein gültiges Interface selektiert."},
    {1002, "Ungültiges Handle."},
    {1003, "Gerät nicht gefunden."},
    {1004, "Gerät nicht verbunden."},
    {1005, "Fehler beim senden oder empfangen der Daten."},
    {1006, "Nicht genügend Ressourcen."},
    {1007, "Ungültiger Parameter."},
    {1008, "Ungültige Baud-Rate."},
    {1009, "Gerät nicht für Lösch-Berechtigung geöffnet."},
    {1010, "Gerät nicht für Schreib-Berechtigung geöffnet."},
    {1011, "Fehler beim schreiben auf das Gerät."},
    {1012, "Fehler beim lesen vom EEPROM."},
    {1013, "Fehler beim schreiben auf EEPROM."},
    {1014, "Fehler beim löschen vom EEPROM."},
    {1015, "EEPROM existiert nicht."},
    {1016, "EEPROM ist nicht programmiert."},
    {1017, "Ungültiges Argument."},
    {1018, "Funktion wird nicht unterstützt."},
    {1019, "Unbekannter Fehler."},
    {1020, "Geräteliste nicht bereit."},
    {2001, "Zeitüberschreitung beim warten auf Antwort."},
    {2002, "Ungültiges Steuerzeichen empfangen."},
    {2003, "Unbekanntes Steuerzeichen empfangen."},
    {2004, "Zugriff verweigert."},
    {2005, "Checksummen Fehler."},
    {2006, "Unbekanntes Kommando."},
    {2007, "Geräteinterner Fehler beim schreiben auf MMA."},
    {2008, "Geräteinterner Fehler beim lesen von MMA."},
    {2009, "Ungültige Speicheradresse."},
    {3001, "Keine Gerätetypen für die Auflistung angegeben."},
    {3002, "Ungültiger Eintrag in der Verbindungsinfo-Liste."},
    {3003, "Ungültiger Geräteort (Gerät entfernt?)."},
    {3004, "Gerät ist bereits geöffnet."},
    {3005,
     "Der Gerätetyp konnte nicht ermittelt werden, da das verwendete Protokoll dies nicht unterstützt."},
    {4001, "Bootloader ist nicht initialisiert."},
    {4002, "Der Flashdump ist zu groß für die Systempartition."},
    {4003, "Die Flashdump-Datei ist beschädigt."},
    {5001, "Zeitüberschreitung beim warten auf Antwort."},
    {5002, "Unbekanntes Zeichen empfangen."},
    {5003, "Unbekannter Geräteprozessor."},
    {5004, "Addressierungsfehler."},
    {5005, "Wiederholter Checksummenfehler."},
    {5006, "Wiederholter Datenverifizierungsfehler."},
    {5007, "Unkekanntes Kommando."},
    {5008, "Die Update-Datei ist beschädigt. Error: #1# Line: #2#"},
    {6001, "Zeitüberschreitung beim warten auf Antwort."},
    {6002, "Unbekanntes Zeichen empfangen."},
    {6003, "Wiederholter Checksummenfehler."},
    {6004, "Unkekanntes Kommando."},
    {6005, "Unkekannter Endpunkt."},
    {6006, "Addressierungsfehler."},
    {6007, "Zugriff verweigert."},
    {6008, "Wiederholter Bufferüberlauf im Gerät."},
    {6009, "Wiederholter Abbruch vom Gerät."},
    {6010, "Der Prozess konnte auf dem Gerät nicht gestartet werden."},
    {7001, "Zugriffsversuch auf ungültigen Globaldatenbereich."},
    {7002, "Zugriffsversuch auf ungültigen Lokaldatenbereich."},
    {8001, "Maximale Anzahl Photonensequenzen erreicht."},
    {8002, "Die angegebene Photonensequenz ist zu lang."},
    {8003, "Der Anwendungsdatenblock ist zu lang."},
    {8004, "Die Sequenzdatenbank des Gerätes ist beschädigt."},
    {8005, "Der Sequnezdatenbank-Speicher des Gerätes ist voll."},
    {8006, "Die angegebene Photonensequenz-ID wurde nicht gefunden."},
    {8007,
     "Die Sequenzdatenbank wurde geschrieben, das Gerät konnte danach aber nicht in den Normalbetrieb "
     "zurückgesetzt werden."},
    {8008,
     "Die Sequenzdatenbank des Gerätes stimmt nach dem Schreiben nicht mit den gesendeten Daten überein."},
    {9001, "Ungültige Ereignistimer-ID."},
    {9002, "Die maximale Anzahl Auslösungen ist ausserhalb des Bereiches."},
    {9003, "Der Anwendungsdatenblock ist zu lang."},
    {9004, "Ungültiges Timer Ereignis."},
    {9005, "Die Ereignistimer-Parametrierung ist beschädigt."},
    {9006,
     "Die Ereignistimer wurden geschrieben, die Gerätekonfiguration konnte danach aber nicht aktualisiert "
     "werden."},
    {9007,
     "Die Ereignistimer des Gerätes stimmen nach dem Schreiben nicht mit den gesendeten Daten überein."},
    {10001, "Der angegebene Kühlkörper wird für dieses Gerät nicht unterstützt."},
    {11001, "Unbekannte Konfigurationsvariable."},
    {11002, "Ungültiger Konfigurationswert."},
    {11003, "Die Konfiguration ist unvollständig."},
    {12001, "Die maximale Anzahl an NF-Wellen Programmen wurde überschritten."},
    {12002, "Die angegebene Wellenform ist ungültig."},
    {12003, "Die angegebene Frequenz liegt ausserhalb des gültigen Bereiches."},
    {12004, "Die angegebene Pulsweite liegt ausserhalb des gültigen Bereiches."},
    {12005, "Die angegebene Leistung liegt ausserhalb des gültigen Bereiches."},
    {12006, "Die angegebene Therapiezeit liegt ausserhalb des gültigen Bereiches."},
    {12007, "Die angegebene Intervallzeit liegt ausserhalb des gültigen Bereiches."},
    {12008, "Die angegebene Pausenzeit liegt ausserhalb des gültigen Bereiches."},
    {12009, "Es wurde kein NF-Wellen Programm mit dem angegebenen Index gefunden."},
    {12010,
     "Die NF-Wellen Programme wurden geschrieben, das Gerät konnte danach aber nicht in den Normalbetrieb "
     "zurückgesetzt werden."},
    {12011,
     "Die NF-Wellen Programme des Gerätes stimmen nach dem Schreiben nicht mit den gesendeten Daten "
     "überein."},
    {13001, "Addressierungsfehler."},
    {13002, "Der angegebene Datenblock überschreitet die maximale Blocklänge."},
    {13003, "Wiederholter Checksummenfehler."},
    {13004, "Unkekanntes Kommando."},
    {13005, "Unkekanntes Zielgerät."},
    {13006, "Zeitüberschreitung beim warten auf Antwort."},
    {13007, "Fehler in der Datenlänge."},
    {13008, "Unbekanntes Zeichen empfangen."},
};

// A range of codes that share a prefix. The ranges do not overlap, so each code belongs to one row
// at most and the order of the rows does not affect the result.
struct ModuleTable {
    // Both ends belong to the range: 6 is still a library base code, 7 is in no range. When a
    // module gains a code, last has to grow with it; a message 6011 would stay unreachable while
    // the ETP range ends at 6010.
    int32_t first, last;
    // Ends in a line feed, so the message itself starts on a second line.
    const char *prefix;
};

// The message tables in the order they are asked: serial interface, CRP, PCB, ETP, RTT, library
// base, connections, bootloader and flash dump, global and local data, light-sequence database,
// event timers, device status, configuration, NF-wave programs.
const ModuleTable kModules[] = {
    {1001, 1020, "Schnittstelle: \n"},
    {2001, 2009, "Protokoll (CRP): \n"},
    {5001, 5008, "Protokoll (PCB): \n"},
    {6001, 6010, "Protokoll (ETP): \n"},
    {13001, 13008, "Protokoll (RTT): \n"},
    {1, 6, "OPX: \n"},
    {3001, 3005, "OPX: \n"},
    {4001, 4003, "OPX: \n"},
    {7001, 7002, "OPX: \n"},
    {8001, 8008, "OPX: \n"},
    {9001, 9007, "OPX: \n"},
    {10001, 10001, "OPX: \n"},
    {11001, 11003, "OPX: \n"},
    {12001, 12011, "OPX: \n"},
};
}  // namespace

// Defined in init.cpp. The declaration has to stay in namespace opx and outside the unnamed
// namespace above, where it would name a different function without a definition; a changed
// parameter type would likewise fail at link time.
std::string toCp1252(const char *utf8);

// For 5004 the first two ranges are passed over, 5001 to 5008 matches, and the result is
// "Protokoll (PCB): ", a line feed and "Addressierungsfehler.". The strings are built on each
// call, so running out of memory can throw from here.
std::string errorText(int32_t code) {
    for (const ModuleTable &m : kModules) {
        if (code < m.first || code > m.last) continue;
        // A code inside a range but without a row here does not end the search at once: the outer
        // loop goes on, finds no other range for it and falls through to the empty string.
        for (const Message &msg : kMessages)
            if (msg.code == code) return toCp1252(m.prefix) + toCp1252(msg.text);
    }
    // Reached by every code without a text, such as 0, negative codes or 1021, so an empty result
    // means that the code is unknown here, not that the lookup failed.
    return std::string();
}

}  // namespace opx
