#pragma once
// The main window's commands on its open sequences (routed by SequenceView, sequence_view.h):
// open a sequence export file into the next slot, save the selected slot to one, close all and
// the two view modes; and what the main window's opening and every change of the open sequences
// do to the slots.

namespace wb {

class Context;

// Drops the open sequences (and closes the symbol view).
void Reset_OpenSequences(Context &ctx);

// Called before the main window is created and after its gadgets are: a main window that
// replaces an open one (a device connected while sequences are shown) keeps the open sequences
// with their slot titles; one opened anew starts without any. Both start in the sequence view.
void MainWindow_Opening(Context &ctx);
void MainWindow_Opened(Context &ctx);

// After the set of open sequences changed: the run list, the counts, the drawing and the main
// window state (mode 1).
void Sequences_Changed(Context &ctx);

void Open_SequenceFromFolder(Context &ctx);
void Save_SelectedSequence(Context &ctx);
void Close_AllSequences(Context &ctx);
void Set_ViewMode(Context &ctx, bool sequenceRuns);

}  // namespace wb
