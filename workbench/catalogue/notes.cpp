#include "catalogue/notes.h"

#include <algorithm>

#include "common/cp1252.h"
#include "core/file_io.h"
#include "core/ksq_format.h"

namespace wb {

namespace {

constexpr std::string_view kRtfExtension = ".rtf";

bool endsWithRtf(const std::string &name) {
    // The name must be longer than the extension, so ".rtf" alone fails. The comparison respects
    // case: "a.RTF" fails too.
    return name.size() > kRtfExtension.size() &&
           name.compare(name.size() - kRtfExtension.size(), kRtfExtension.size(), kRtfExtension) == 0;
}

bool isEightDigits(std::string_view s) {
    if (s.size() != 8) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string noteFolder(const Services &s, bool local) {
    return s.programDir + (local ? "PSD/Notiz/" : "KSQ/Notiz/");
}

// The counterpart of Read_Note, which takes the first line off again and checks it before it hands
// over the rest.
std::string noteFileBytes(const Services &s, const std::string &rtf) {
    return makeKsqHeaderLine(s.programVersion, s.now()) + "\r\n" + rtf;
}

}  // namespace

bool isLocalNoteName(const std::string &fileName) {
    return fileName.size() == 12 && endsWithRtf(fileName) &&
           isEightDigits(std::string_view(fileName).substr(0, 8));
}

bool isFileNoteBase(const std::string &base) {
    if (base.empty() || base.size() > 200) return false;
    if (base.front() == ' ' || base.back() == ' ') return false;
    // Taken as unsigned so that bytes from 0x80 up, such as those of an umlaut, pass; as negative
    // signed values they would fall below 0x20 and be refused.
    for (unsigned char c : base) {
        if (c < 0x20 || c == 0x7F) return false;
        switch (c) {
            case '/':
            case '\\':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|':
            case '.':
                return false;
            default:
                break;
        }
    }
    return true;
}

bool isNoteFileName(bool local, const std::string &fileName) {
    if (local) return isLocalNoteName(fileName);
    return endsWithRtf(fileName) &&
           isFileNoteBase(fileName.substr(0, fileName.size() - kRtfExtension.size()));
}

std::string notePath(const Services &services, bool local, const std::string &fileName) {
    if (!isNoteFileName(local, fileName)) return {};
    return noteFolder(services, local) + fileName;
}

// Compares the ID as written in the entry, not its compact form. With duplicates the first
// position is returned.
int localIndexPosition(const std::vector<std::string> &localIndex, const std::string &sequenceId) {
    for (size_t i = 0; i < localIndex.size(); ++i)
        if (splitField(localIndex[i], '@', 1) == sequenceId) return int(i);
    return -1;
}

std::string noteLinkOf(const std::string &entry) {
    return std::string(splitField(entry, '@', 2));
}

std::optional<std::string> Read_Note(const Services &services, bool local, const std::string &fileName) {
    const std::string path = notePath(services, local, fileName);
    if (path.empty()) return std::nullopt;
    auto bytes = readWholeFile(path);
    if (!bytes) return std::nullopt;
    LineReader r(*bytes);
    std::string_view header;
    if (!r.readLine(header) || !ksqHeaderAccepted(header)) return std::nullopt;
    std::string text(r.rest());
    // Editor text ends at the first zero byte; whatever follows it in the file is dropped.
    size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    // RTF carries its own character coding (the reader takes raw bytes as Windows-1252); a
    // plain text note is converted like every other text of the store.
    if (text.rfind("{\\rtf", 0) != 0) text = common::cp1252ToUtf8(text);
    return text;
}

bool Write_Note(CatalogueStore &store, const Services &services, bool local, const std::string &fileName,
                const std::string &rtf) {
    const std::string path = notePath(services, local, fileName);
    if (path.empty()) return false;
    // The editor delivers 7-bit RTF; anything else is stored in the files' code page.
    const std::string body = rtf.rfind("{\\rtf", 0) == 0 ? rtf : common::utf8ToCp1252(rtf);
    if (!local) return writeFileReplacing(path, noteFileBytes(services, body));
    // notePath has accepted the name, so these are eight digits and the local note's whole base
    // name.
    const std::string key = fileName.substr(0, 8);
    bool written = false, failed = false;
    auto &index = store.localIndex();
    for (auto &entry : index) {
        // The loop does not stop at the first match: each entry with this compact ID gets its
        // link, and the file is written again for each.
        if (compactId(splitField(entry, '@', 1)).substr(0, 8) != key) continue;
        // An entry that already has a link keeps it, even if it differs from fileName; the note
        // still goes to the path made from fileName.
        if (noteLinkOf(entry).empty()) {
            const std::string before = entry;
            entry = std::string(splitField(entry, '@', 1)) + "@" + fileName;
            if (!store.Write_LocalIndexKSQ()) {
                // The link stays out of memory too, so the list keeps mirroring its file.
                entry = before;
                failed = true;
                // Skips the file write for this entry, so no note is written on behalf of an entry
                // that could not be linked.
                continue;
            }
        }
        if (writeFileReplacing(path, noteFileBytes(services, body)))
            written = true;
        else
            failed = true;
    }
    // One failure among several matching entries gives false, even if another entry's pass wrote
    // the file.
    return written && !failed;
}

bool Delete_Note(CatalogueStore &store, const Services &services, bool local, const std::string &base) {
    const std::string fileName = base + std::string(kRtfExtension);
    const std::string path = notePath(services, local, fileName);
    // Reading the file first tells a missing note from a present one, so nothing is removed or
    // logged for a note that was never saved.
    if (path.empty() || !readWholeFile(path)) return false;
    if (!removeFile(path)) return false;
    // File notes have no entry in the local index, so the work ends with the file.
    if (!local) {
        services.writeSysLog("* Datei gelöscht " + path);
        return true;
    }
    for (auto &entry : store.localIndex()) {
        if (noteLinkOf(entry) != fileName) continue;
        entry = std::string(splitField(entry, '@', 1));
        store.Write_LocalIndexKSQ();
        return true;
    }
    return false;
}

int Delete_LocalSequence(CatalogueStore &store, const Services &services, const std::string &sequenceId) {
    auto &index = store.localIndex();
    const int pos = localIndexPosition(index, sequenceId);
    if (pos < 0) return 0;
    const std::string compact = compactId(sequenceId);
    const bool withNote = !noteLinkOf(index[size_t(pos)]).empty();
    // Asked before anything is read or changed, so declining needs no undoing. A sequence without
    // a link is removed without a question.
    if (withNote &&
        !services.ask("Achtung!",
                      "Die lokale Sequenz enthält eine persönliche Notiz,\ndie nach dem Entfernen nicht "
                      "widerhergestellt werden kann!\nMöchten Sie die Sequenz trotzdem entfernen?",
                      MsgIcon::Exclamation))
        return -1;
    // Everything or nothing: the group file is read before anything is changed, the local index
    // entry comes back when the group file cannot be written, and the note goes last.
    const std::string code = groupCodeOf(sequenceId);
    const int groupRead = store.Read_GroupFile(code);
    if (groupRead == -1) return 0;
    // A copy, since erase destroys the element. Together with pos it lets a failed write restore
    // both the text and the order of the list.
    const std::string entry = index[size_t(pos)];
    index.erase(index.begin() + pos);
    if (!store.Write_LocalIndexKSQ()) {
        // The list keeps mirroring its file.
        index.insert(index.begin() + pos, entry);
        return 0;
    }
    // Without a group file or without the line there is no element data left to remove.
    if (groupRead == 1) {
        auto &lines = store.groupLines();
        auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string &l) {
            // Without the length check an empty compact ID would match an empty line.
            return compact.size() == 8 && l.compare(0, 8, compact) == 0;
        });
        if (it != lines.end()) {
            const std::string line = *it;
            // erase returns the position of the following line; inserting there puts the removed
            // line back in its old place.
            const auto at = lines.erase(it);
            if (!store.Write_GroupFile(code)) {
                lines.insert(at, line);
                index.insert(index.begin() + pos, entry);
                // The index file was already written without the entry, so it has to be written
                // again after the entry is back in memory.
                store.Write_LocalIndexKSQ();
                return 0;
            }
        }
    }
    // The note is named by the sequence's own ID, never by the link the file holds.
    if (withNote && isEightDigits(compact))
        removeFile(noteFolder(services, true) + compact + std::string(kRtfExtension));
    return 1;
}

}  // namespace wb
