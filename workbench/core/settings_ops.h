#pragma once
// The settings operations of the program: config.cfg, with its messages.
namespace wb {

class Context;

// Read settings: 1 and the settings record filled, or 0 when config.cfg cannot be opened.
int Read_Settings(Context &ctx);
// Write settings: replaces config.cfg with the settings record and the current time; on failure
// "Fehler!" / "Datei {config.cfg} konnte nicht gespeichert werden!" (the settings stay in
// memory). Returns 1 when written.
int Write_Settings(Context &ctx);

}  // namespace wb
