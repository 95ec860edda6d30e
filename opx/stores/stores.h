#pragma once
// Module steps of the device data stores, entered in the tables of frame/modules.cpp: the
// initialisation creates a module's lists empty, the close step drops what the module keeps for a
// connection, the reset step discards everything (test isolation).
#include <cstddef>
#include <cstdint>

namespace opx {

struct Connection;

bool initLightSeqDb();
void closeLightSeqDb(Connection &c);
void resetLightSeqDb();

bool initTimers();
void closeTimers(Connection &c);
void resetTimers();

bool initNfWave();
void closeNfWave(Connection &c);
void resetNfWave();

// What a module still keeps for a connection handle (list entries of every kind), so that tests
// can see that closing a connection frees it.
size_t lightSeqRecordsHeld(uintptr_t handle);
size_t timerRecordsHeld(uintptr_t handle);
size_t nfWaveRecordsHeld(uintptr_t handle);

}  // namespace opx
