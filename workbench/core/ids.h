#pragma once
// The fixed numbers of the program's windows, menus, toolbars, tray icons, gadgets and commands.
// Windows, menus, toolbars and tray icons have number spaces of their own; gadgets share one
// program-wide space; menu items, toolbar buttons and keyboard shortcuts share the command space.

namespace wb {

// ---- Windows ----------------------------------------------------------------------------------
enum WindowId : int {
    kWinDownload = 0,
    kWinSplash = 1,
    kWinProgress = 2,
    kWinNfWave = 6,
    kWinNfDatabase = 7,
    kWinMain = 8,
    kWinBattery = 10,
    kWinNotes = 12,
    kWinPaletteEditor = 13,
    kWinSymbolView = 14,
    kWinSequenceDatabase = 15,
    kWinDataManager = 16,
    kWinChooser = 17,
    kWinNoDevice = 18,
    kWinTimerPrograms = 19,
    kWinDeviceManager = 20,
    kWinSequenceDoctor = 21,
    kWinCombine = 22,
};

// ---- Menus, toolbars, tray icons -----------------------------------------------------------------
enum MenuId : int { kMenuTextEditor = 4, kMenuNfWave = 6, kMenuMain = 8, kMenuNoDevice = 19 };
enum ToolBarId : int { kToolBarMain = 9, kToolBarPaletteEditor = 11, kToolBarNoDevice = 20 };
enum TrayId : int { kTrayCharging = 11 };

// ---- Gadgets --------------------------------------------------------------------------------------
enum GadgetId : int {
    // download window
    kGadDownloadStart = 1,
    kGadDownloadProgress = 2,
    kGadDownloadSeparator = 3,
    kGadDownloadCancel = 4,
    kGadDownloadSize = 5,
    kGadDownloadReceived = 6,
    kGadDownloadFolder = 7,
    // main window
    kGadSlotFrame1 = 336,
    kGadSlotFrame2 = 337,
    kGadSlotFrame3 = 338,
    kGadSlotOption1 = 339,
    kGadSlotOption2 = 340,
    kGadSlotOption3 = 341,
    kGadSlotScroll1 = 342,
    kGadSlotScroll2 = 343,
    kGadSlotScroll3 = 344,
    kGadMainStatus = 345,
    kGadMainLegend = 346,
    // battery monitor window
    kGadBatteryPicture = 347,
    kGadBatteryFrame = 348,
    kGadBatteryProgress = 349,
    kGadBatteryCharge = 350,
    kGadBatteryClose = 351,
    // notes window editor, NF-wave note editor
    kGadNotesEditor = 352,
    kGadNfNoteEditor = 315,
    // medium and group chooser
    kGadChooserTree = 420,
    kGadChooserOk = 421,
    kGadChooserCancel = 422,
    // no-device window
    kGadNoDeviceConnect = 428,
    // device manager window
    kGadDeviceList = 430,
    kGadDeviceConnect = 431,
    kGadDeviceDisconnect = 432,
    kGadDeviceName = 434,
    // Numbers of the frame's own gadgets that no other part names (500 and up).
    kGadSplashPicture = 501,
    kGadSplashTitle = 502,
    kGadSplashStatus = 503,
    kGadSplashProgress = 504,
    kGadNoDevicePicture = 510,
    kGadNoDeviceLine1 = 511,
    kGadNoDeviceLine2 = 512,
    kGadNoDeviceLine3 = 513,
    kGadNoDeviceLine4 = 514,
};

// ---- Commands ---------------------------------------------------------------------------------
enum Command : int {
    // popup menu 4 (text editors)
    kCmdBold = 10,
    kCmdItalic = 11,
    kCmdUnderline = 12,
    kCmdTextColour = 13,
    kCmdBackColour = 14,
    kCmdSize9 = 15,
    kCmdSize10 = 16,
    kCmdSize11 = 17,
    kCmdSize12 = 18,
    kCmdSize14 = 19,
    kCmdCopy = 20,
    kCmdCut = 21,
    kCmdPaste = 22,
    kCmdSelectAll = 23,
    kCmdNormal = 24,
    // NF-wave window menu 6 and toolbar (the frame's commands of it)
    kCmdNfSoftwareCheck = 38,
    kCmdNfAutoSoftware = 39,
    kCmdNfFirmwareCheck = 40,
    kCmdNfAutoFirmware = 41,
    kCmdNfAlwaysSave = 42,
    kCmdNfHelp = 43,
    kCmdNfAbout = 44,
    kCmdNfDeviceInfo = 45,
    kTbNfHelp = 60,
    kTbNfDeviceInfo = 61,
    kKeyNfHelp = 63,
    // main window menu 8
    kCmdOpenFile = 64,
    kCmdCloseAll = 65,
    kCmdQuit = 66,
    kCmdSoftwareInfo = 67,
    kCmdDeviceInfo = 68,
    kCmdPrint = 69,
    kCmdDoctor = 70,
    kCmdCombine = 71,
    kCmdSequenceData = 72,
    kCmdTimerPrograms = 73,
    kCmdHelp = 74,
    kCmdViewSequence = 76,
    kCmdViewRuns = 77,
    kCmdNfTherapy = 78,
    kCmdOpenDatabase = 79,
    kCmdSendToDevice = 80,
    kCmdAddNote = 81,
    kCmdSendMail = 82,
    kCmdLoadFromDevice = 83,
    kCmdTextExport = 84,
    kCmdToSymbols = 85,
    kCmdContactMail = 86,
    kCmdForum = 87,
    kCmdShop = 88,
    kCmdWebAddress = 89,
    kCmdSoftwareCheck = 90,
    kCmdAutoSoftwareCheck = 91,
    kCmdFirmwareCheck = 92,
    kCmdAutoFirmwareCheck = 93,
    kCmdFirmwareUpdate = 94,
    kCmdBeep = 95,
    kCmdDeviceManager = 96,
    // main window toolbar 9
    kTbOpenFile = 98,
    kTbSave = 99,
    kTbPrint = 100,
    kTbDatabase = 101,
    kTbCloseAll = 102,
    kTbHelp = 104,
    kTbConnect = 105,
    kTbBattery = 106,
    kTbNote = 107,
    kTbSend = 108,
    kTbDoctor = 109,
    kTbCombine = 110,
    kKeyMainHelp = 111,
    // help commands of the notes window, the palette editor, the symbol view, the sequence
    // database window, the data manager and the timer programs window
    kCmdNotesHelp = 114,
    kKeyNotesHelp = 115,
    kTbPaletteHelp = 120,
    kKeyPaletteHelp = 121,
    kCmdSymbolHelp = 127,
    kKeySymbolHelp = 128,
    kCmdDatabaseHelp = 132,
    kKeyDatabaseHelp = 134,
    kCmdDataManagerHelp = 142,
    kTbDataManagerHelp = 146,
    kKeyDataManagerHelp = 147,
    kCmdTimerHelp = 151,
    kKeyTimerHelp = 155,
    // no-device window menu 19, toolbar 20
    kCmdAnalysis = 156,
    kCmdSequenceMode = 157,
    kCmdNfMode = 158,
    kCmdConnectDevice = 159,
    kCmdNoDeviceQuit = 160,
    kCmdNoDeviceHelp = 161,
    kCmdNoDeviceInfo = 162,
    kCmdNoDeviceContact = 163,
    kCmdNoDeviceWeb = 164,
    kTbNoDeviceHelp = 165,
    kTbNoDeviceConnect = 166,
    kKeyNoDeviceHelp = 167,
    // device manager window
    kKeyDeviceManagerHelp = 168,
    kKeyDeviceManagerReturn = 169,
    // "Daten übernehmen…" of the main window's and the no-device window's menus (the program's own)
    kCmdImportData = 190,
    kCmdNoDeviceImport = 191,
    // device backups, the data archive and the support bundle (the program's own): main window,
    // no-device window, NF-wave window
    kCmdRestoreBackup = 192,
    kCmdExportData = 193,
    kCmdSupportBundle = 194,
    kCmdNoDeviceExportData = 195,
    kCmdNoDeviceSupportBundle = 196,
    kCmdNfRestoreBackup = 197,
    kCmdNfSupportBundle = 198,
};

}  // namespace wb
