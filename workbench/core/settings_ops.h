#pragma once
// The settings operations of the program: config.cfg and the palette file of the current device,
// with their messages.
namespace wb {

class Context;

// Read settings: 1 and the settings record filled, or 0 when config.cfg cannot be opened.
int Read_Settings(Context &ctx);
// Write settings: replaces config.cfg with the settings record and the current time; on failure
// "Fehler!" / "Datei {config.cfg} konnte nicht gespeichert werden!" (the settings stay in
// memory). Returns 1 when written.
int Write_Settings(Context &ctx);

// Load palettes of the current device (serial number + "Config.ini"), offering the download
// from the vendor when the file is missing. 1 = loaded into ctx.palettes (ctx.palettesSerial names
// the device); 0 = failed with its
// message (the caller then ends the program).
int Load_Palettes(Context &ctx);
// Save palettes into the palette file of the device they were loaded for (never another one that
// has been plugged in since). 1 = written; 0 = "Fehler" /
// "Einstellungen konnten nicht gespeichert werden!" and nothing written.
int Save_Palettes(Context &ctx);

}  // namespace wb
