/*
 * Keeps the NF-wave templates in one file of the program directory and builds the four starting
 * ones. A save runs through serializeNfvFile and a load through parseNfvFile, which must mirror
 * each other: the record carries no tags or lengths for its fields, so a change of order or width
 * on one side shifts everything read after it.
 */
#include "programs/nfv_templates.h"

#include "common/cp1252.h"
#include "core/file_io.h"
#include "core/ksq_format.h"

namespace wb {

std::vector<NfwSettings> firstInstallationTemplates() {
    auto make = [](const char *name, uint8_t wave, uint8_t freq, int32_t on, uint8_t pause, uint8_t power,
                   uint8_t minutes) {
        NfwSettings t;
        t.name = name;
        t.waveForm = wave;
        t.frequency = freq;
        t.onTime = on;
        t.pause = pause;
        t.power = power;
        t.therapyTime = minutes;
        return t;
    };
    // Argument order is wave form, frequency, on-time, pause, power, minutes: the first entry is a
    // sine of 27 Hz, 60 s on, 6 s pause, 70 % for 50 min. For wave form 4 the on-time 13 means 130
    // µs.
    return {
        make("* Sinus Standart", 1, 27, 60, 6, 70, 50),
        make("* Dreieck Standart", 2, 30, 30, 3, 40, 30),
        make("* Rechteck Standart", 3, 60, 10, 5, 10, 10),
        make("* Stoßwelle Standart", 4, 15, 13, 0, 80, 15),
    };
}

std::string serializeNfvFile(const std::vector<NfwSettings> &templates, std::string_view version) {
    std::string s = "NFW #";
    s += version;
    s += "\r\n";
    for (const auto &t : templates) {
        s += "\r\n";  // the ID text of a template is always empty
        s += common::utf8ToCp1252(t.name) + "\r\n";
        s += char(t.waveForm);
        s += char(t.frequency);
        // Lowest byte first: 60 is written as 3C 00 00 00.
        for (int i = 0; i < 4; ++i) s += char(uint32_t(t.onTime) >> (8 * i));
        s += char(t.pause);
        s += char(t.power);
        s += char(t.therapyTime);
        std::string note = common::utf8ToCp1252(t.note);
        // A zero byte ends the note: one inside it would cut the file apart.
        note = note.substr(0, note.find('\0'));
        s += note;
        s += '\0';
    }
    return s;
}

std::vector<NfwSettings> parseNfvFile(std::string_view bytes) {
    std::vector<NfwSettings> out;
    LineReader r(bytes);
    std::string_view line;
    r.readLine(line);
    while (!r.atEnd()) {
        NfwSettings t;
        // The defaults of the struct, such as frequency 10, would otherwise survive in a cut-off
        // record.
        t.waveForm = t.frequency = t.pause = t.power = t.therapyTime = 0;
        t.onTime = 0;
        if (r.readLine(line)) t.idText = common::cp1252ToUtf8(std::string(line));
        if (r.readLine(line)) t.name = common::cp1252ToUtf8(std::string(line));
        r.readByte(t.waveForm);
        r.readByte(t.frequency);
        // Skipping after a failed read keeps leftover on-time bytes from being taken for pause and
        // power.
        if (!r.readLe32(t.onTime)) r.skip(4);
        r.readByte(t.pause);
        r.readByte(t.power);
        r.readByte(t.therapyTime);
        std::string_view rest = r.rest();
        size_t zero = rest.find('\0');
        t.note = common::cp1252ToUtf8(std::string(rest.substr(0, zero)));
        // Without a zero byte the whole rest is the note; npos + 1 would wrap to 0 and skip
        // nothing.
        r.skip(zero == std::string_view::npos ? rest.size() : zero + 1);
        // The carriage return of the next template's empty ID line; its line feed then ends that
        // line.
        r.skip(1);
        if (!t.name.empty()) out.push_back(std::move(t));
    }
    return out;
}

std::string nfvPath(const Services &services) {
    return services.programDir + "nfv.dat";
}

bool loadTemplates(const Services &services, std::vector<NfwSettings> &templates) {
    auto bytes = readWholeFile(nfvPath(services));
    if (!bytes) {
        services.show("Fehler!", "Datei {nfv.dat} nicht gefunden!", MsgIcon::Error);
        return false;
    }
    templates = parseNfvFile(*bytes);
    return true;
}

bool saveTemplates(const Services &services, const std::vector<NfwSettings> &templates) {
    if (!writeFileReplacing(nfvPath(services), serializeNfvFile(templates, services.programVersion))) {
        services.show("Fehler!", "Speichern von {nfw.dat} nicht möglich!", MsgIcon::Error);
        return false;
    }
    return true;
}

bool createFirstInstallationTemplates(const Services &services, std::vector<NfwSettings> &templates) {
    // The list is replaced before saving, so the four templates are in memory even when false is
    // returned.
    templates = firstInstallationTemplates();
    services.writeSysLog("> Erstelle Vorlagen für NF-Programme");
    return saveTemplates(services, templates);
}

}  // namespace wb
