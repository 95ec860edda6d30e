#pragma once
// The NF-wave window's state, kept for the program's run: the current program, where it came
// from, the chosen template, the file names of its dialogs and the measurement points read with
// a program.
#include <string>
#include <vector>

#include "programs/kwp_file.h"
#include "programs/nfv_templates.h"

namespace wb {

struct NfWaveState {
    NfwSettings record;  // the window's current program
    // 0 nothing to save; 1 the program was changed; 2 a new measurement was recorded; 3 a
    // measurement was saved (counts as 0 for the save question).
    int modified = 0;
    int source = 1;            // 1 file, "Neu" or device; 2 template
    int currentTemplate = -1;  // index into the template list, -1 none
    std::string currentPath;   // file name last used in a file dialog of the window
    std::string currentFolder;
    std::string currentFile;  // the program file the window shows
    std::vector<MeasurementPoint> measurement;
    bool measurementUnsaved = false;  // recorded points that are in no file yet
    bool recording = false;           // a measurement recording runs
    bool programFile = false;         // the current file is a program file
};

}  // namespace wb
