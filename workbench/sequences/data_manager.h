#pragma once
// The sequence data manager (window 16): the vendor's catalogue on the left, the connected
// device's light-sequence database on the right. Sequences from the catalogue, from sequence
// export files and the one shown in the main window's selected slot are added to the library's
// in-memory copy of the device database; media, groups and sequences are removed from it and
// sequences renamed there. The device is written only by "Gerätedaten aktualisieren" or by Yes to
// the save question when the window closes. For the direct-access microKORVEX the main window's
// transfer command sends the shown sequence straight to the device instead.
//
// Device operations return 1 on success, 0 on a failure already reported, and -1 without doing
// anything when no connection handle is held.
//
// DataManagerWindow is the window's object: it keeps what the window remembers between its
// operations and routes the main window's "Sequenzdaten" and transfer commands, the window's
// menu, toolbar, gadgets and close box, and those of the medium and group chooser (17) that it
// opens.
#include <cstdint>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/window.h"

namespace wb {

class Context;

enum class ChooserFor { Nothing, ShownSequence, FileSequence };

struct DataManagerState {
    std::string lastFileFolder;  // folder of the last sequence export file added
    // What the medium chooser is open for: the sequence name or the file path.
    ChooserFor chooserFor = ChooserFor::Nothing;
    std::string chooserArgument;
};

// Places of a device: used for the free count and the individual numbers, for every type.
inline constexpr int kDeviceCapacity = 1000;
// Sequence and group names are cut to this many characters where the program cuts them.
inline constexpr int kNameChars = 14;

// ---- The main window's selected slot ----------------------------------------------------------
// What the main window shows in its selected slot: the text shown for the slot, the sequence
// number of its element records and their element codes in order. No codes: nothing is shown.
struct ShownSequence {
    std::string text;
    int32_t number = 0;
    std::vector<uint8_t> codes;
};
// The main window's selected slot, from the sequence views (nothing when no slot is selected).
ShownSequence Get_ShownSequence(Context &ctx);

class DataManagerWindow final : public Window {
public:
    explicit DataManagerWindow(Context &ctx) : ctx_(ctx) {}
    void route(Router &router) override;
    DataManagerState &state() { return state_; }

    // ---- Opening and closing ------------------------------------------------------------------------------
    // Main window "Sequenzdaten": opens the window, reads and lists the device, builds the
    // catalogue tree and shows the window. logLine is the system log line of the opening. -1
    // without a connection handle (nothing opened).
    int Open_DataManager(const std::string &logLine = "> Open_Window_KSQ_Transfer");
    // "Schließen" and the close box: the save question, then the window closes (unless cancelled).
    void Close_DataManager();
    // 1 the window may close; 0 the user cancelled.
    int Ask_SaveDeviceKSQ(bool *declined = nullptr);

    // ---- Device database ----------------------------------------------------------------------------------
    int Read_DeviceKSQ();
    int Write_DeviceKSQ();
    // Fills the window's device tree; when the window is not open, the tree `timerTree` of the
    // timer programs window (first item "Keine Sequenz verwenden"). The number of sequences, or -1
    // without a connection handle or a tree to fill.
    int List_DeviceKSQ(int timerTree = -1);
    // elements: each code in decimal followed by ";". 1 added; 0 failed; -1 no device. The
    // sequence's group gets the catalogue's name of the group (the device's own name when the
    // catalogue lists none), or with keepDeviceGroupName the name the device's database already
    // gives it.
    int Add_DeviceSequence(const std::string &id, const std::string &name, int count,
                           const std::string &elements, bool keepDeviceGroupName = false);

    // ---- Window operations --------------------------------------------------------------------------------
    void Add_CatalogueSequences();
    // The shown sequence as an individual sequence of medium m (1-4).
    void Add_ShownSequence(const std::string &name, int medium);
    // The sequence of a sequence export file as an individual sequence of medium m (1-4).
    void Add_FileSequence(const std::string &path, int medium);
    void Remove_DeviceEntries();
    // 1 done (or nothing to do); 0 nothing selected; -1 length not readable; -2 data not readable.
    int Rename_DeviceSequence();
    // "Aus einer Datei hinzufügen": the open dialog, then the medium chooser.
    void Choose_FileSequence();

    // ---- Sending the shown sequence -----------------------------------------------------------------------
    // Main window "An das Gerät senden": straight to a microKORVEX, otherwise into the data
    // manager.
    void Transfer_ShownSequence();
    // The microKORVEX's direct transfer of the shown sequence.
    void Send_ShownSequence();

private:
    // The medium chooser (17) for the shown sequence or a sequence export file, and its "Ok".
    void openChooser(ChooserFor what, const std::string &argument);
    void chooserOk();

    Context &ctx_;
    DataManagerState state_;
};

// ---- Helpers with a meaning of their own ----------------------------------------------------------
// The check digit of the seven-digit number a = medium * 1,000,000 + group * 10,000 + number.
int individualCheckDigit(int32_t a);
// "m.99.nnnn.d" for medium m and individual number n.
std::string individualId(int medium, int number);
// The smallest individual number (1..1000) not used by `ids` (sequence IDs of any medium), or 0.
int freeIndividualNumber(const std::vector<std::string> &ids);

}  // namespace wb
