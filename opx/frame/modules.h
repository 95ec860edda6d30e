#pragma once
// The library's modules: their initialisation steps, in the order OPX_Init runs them, and the
// clean-up steps run when a connection is closed. A module adds itself to the tables in
// modules.cpp.
namespace opx {

struct Connection;

// Runs the module initialisations in order; returns false at the first failure (error set).
bool initModules();
// Drops what the modules keep for this connection (cached databases, value lists, timers).
void connectionClosing(Connection &c);
// Discards every module's state (used by resetForTests()).
void resetModules();

// Serial interface: binds the driver file beside the library (error 4 when it cannot be loaded).
bool bindDriver();
void unbindDriver();

}  // namespace opx
