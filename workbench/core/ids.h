#pragma once
// The program's number registry: every window, menu, toolbar, tray icon, gadget, command and
// picture number, each with one name, in one place. Windows, menus, toolbars, tray icons and
// pictures have number spaces of their own; gadgets share one program-wide space; menu items,
// toolbar buttons and keyboard shortcuts share the command space. The GUI layer addresses every
// object by its number alone, so two objects of one space must never share a number: the checks
// at the end of this file refuse to compile when they do.
//
// Each list names its entries N(name, number), or R(name, first, count) for a run of numbers that
// the code addresses as first + offset. A new number goes into its window's section of its list;
// nothing else needs to know it.

namespace wb {

// ---- Windows -------------------------------------------------------------------------------------
#define WB_WINDOWS(N, R) \
    N(kWinDownload, 0) \
    N(kWinSplash, 1) \
    N(kWinProgress, 2) \
    N(kWinNfWave, 6) \
    N(kWinNfDatabase, 7) \
    N(kWinMain, 8) \
    N(kWinBattery, 10) \
    N(kWinNotes, 12) \
    N(kWinPaletteEditor, 13) \
    N(kWinSymbolView, 14) \
    N(kWinSequenceDatabase, 15) \
    N(kWinDataManager, 16) \
    N(kWinChooser, 17) \
    N(kWinNoDevice, 18) \
    N(kWinTimerPrograms, 19) \
    N(kWinDeviceManager, 20) \
    N(kWinSequenceDoctor, 21) \
    N(kWinCombine, 22) \
    /* end of the list */

// ---- Menus ---------------------------------------------------------------------------------------
#define WB_MENUS(N, R) \
    N(kMenuTextEditor, 4) /* popup menu of the text editors */ \
    N(kMenuNfWave, 6) \
    N(kMenuMain, 8) \
    N(kMenuNoDevice, 19) \
    /* -- timer programs window */ \
    N(kMenuTimerPrograms, 18) \
    /* -- sequence data manager */ \
    N(kMenuDataManager, 16) \
    /* -- symbol view */ \
    N(kMenuSymbolView, 14) \
    /* end of the list */

// ---- Toolbars ------------------------------------------------------------------------------------
#define WB_TOOLBARS(N, R) \
    N(kToolBarMain, 9) \
    N(kToolBarPaletteEditor, 11) \
    N(kToolBarNoDevice, 20) \
    /* -- sequence database window */ \
    N(kToolBarDatabase, 15) \
    /* -- notes window */ \
    N(kToolBarNotes, 10) \
    /* -- NF-wave window */ \
    N(kToolBarNfWave, 6) \
    /* -- sequence data manager */ \
    N(kToolBarDataManager, 16) \
    /* -- symbol view */ \
    N(kToolBarSymbolView, 14) \
    /* end of the list */

// ---- Tray icons ----------------------------------------------------------------------------------
#define WB_TRAYS(N, R) \
    N(kTrayCharging, 11) \
    /* end of the list */

// ---- Gadgets -------------------------------------------------------------------------------------
#define WB_GADGETS(N, R) \
    /* download window */ \
    N(kGadDownloadStart, 1) \
    N(kGadDownloadProgress, 2) \
    N(kGadDownloadSeparator, 3) \
    N(kGadDownloadCancel, 4) \
    N(kGadDownloadSize, 5) \
    N(kGadDownloadReceived, 6) \
    N(kGadDownloadFolder, 7) \
    /* main window */ \
    N(kGadSlotFrame1, 336) \
    N(kGadSlotFrame2, 337) \
    N(kGadSlotFrame3, 338) \
    N(kGadSlotOption1, 339) \
    N(kGadSlotOption2, 340) \
    N(kGadSlotOption3, 341) \
    N(kGadSlotScroll1, 342) \
    N(kGadSlotScroll2, 343) \
    N(kGadSlotScroll3, 344) \
    N(kGadMainStatus, 345) \
    N(kGadMainLegend, 346) \
    /* battery monitor window */ \
    N(kGadBatteryPicture, 347) \
    N(kGadBatteryFrame, 348) \
    N(kGadBatteryProgress, 349) \
    N(kGadBatteryCharge, 350) \
    N(kGadBatteryClose, 351) \
    /* notes window editor, NF-wave note editor */ \
    N(kGadNotesEditor, 352) \
    /* medium and group chooser */ \
    N(kGadChooserTree, 420) \
    N(kGadChooserOk, 421) \
    N(kGadChooserCancel, 422) \
    /* no-device window */ \
    N(kGadNoDeviceConnect, 428) \
    /* device manager window */ \
    N(kGadDeviceList, 430) \
    N(kGadDeviceConnect, 431) \
    N(kGadDeviceDisconnect, 432) \
    N(kGadDeviceName, 434) \
    /* Numbers of the frame's own gadgets that no other part names (500 and up). */ \
    N(kGadSplashPicture, 501) \
    N(kGadSplashTitle, 502) \
    N(kGadSplashStatus, 503) \
    N(kGadSplashProgress, 504) \
    N(kGadNoDevicePicture, 510) \
    N(kGadNoDeviceLine1, 511) \
    N(kGadNoDeviceLine2, 512) \
    N(kGadNoDeviceLine3, 513) \
    N(kGadNoDeviceLine4, 514) \
    /* -- sequence database window */ \
    N(kGadDbMediumFrame, 370) \
    N(kGadDbMedium, 371) \
    N(kGadDbGroupFrame, 372) \
    N(kGadDbGroup, 373) \
    N(kGadDbIndicationFrame, 374) \
    N(kGadDbIndication, 375) \
    N(kGadDbKeywordFrame, 376) \
    N(kGadDbKeyword, 377) \
    N(kGadDbOptionsFrame, 378) \
    N(kGadDbResultFrame, 379) \
    N(kGadDbList, 380) \
    N(kGadDbAllSequences, 381) \
    N(kGadDbInGroup, 382) \
    N(kGadDbIndicationOnly, 383) \
    N(kGadDbSearchButton, 384) \
    N(kGadDbSelectAll, 385) \
    /* -- palette editor */ \
    N(kGadPalEditFrame, 353) /* "Farbe bearbeiten:", retitled with the selected position */ \
    N(kGadPalRedSpin, 354) \
    N(kGadPalGreenSpin, 355) \
    N(kGadPalBlueSpin, 356) \
    N(kGadPalRedBar, 357) \
    N(kGadPalGreenBar, 358) \
    N(kGadPalBlueBar, 359) \
    N(kGadPalPreview, 360) /* the colour with its name */ \
    N(kGadPalTest, 361) /* "Testen" */ \
    N(kGadPalTransfer, 363) /* "Übertragen" */ \
    N(kGadPalStandard, 364) /* option "Standart" */ \
    N(kGadPalOwn, 365) /* option "Eigene" */ \
    N(kGadPalListFrame, 366) \
    N(kGadPalList, 367) /* columns "Pos.", "Farbe", "Name" */ \
    N(kGadPalChoiceFrame, 620) /* "Auswahl Palette:", never addressed after creation */ \
    /* -- NF-wave window */ \
    N(kGadNfProgramFrame, 292) \
    N(kGadNfTemplateBox, 293) \
    N(kGadNfSettingsFrame, 294) \
    N(kGadNfWaveFrame, 295) \
    N(kGadNfSine, 296) \
    N(kGadNfTriangle, 297) \
    N(kGadNfSquare, 298) \
    N(kGadNfShockWave, 299) \
    N(kGadNfFrequencyFrame, 300) \
    N(kGadNfFrequency, 301) \
    N(kGadNfFrequencyUnit, 302) \
    N(kGadNfFrequencyBar, 303) \
    N(kGadNfIntervalFrame, 304) \
    N(kGadNfOnTime, 305) \
    N(kGadNfOnTimeUnit, 306) \
    N(kGadNfOnTimeBar, 307) \
    N(kGadNfPause, 308) \
    N(kGadNfPauseUnit, 309) \
    N(kGadNfPauseBar, 310) \
    N(kGadNfPowerFrame, 311) \
    N(kGadNfPower, 312) \
    N(kGadNfPowerUnit, 313) \
    N(kGadNfPowerBar, 314) \
    N(kGadNfNote, 315) \
    N(kGadNfTherapyFrame, 316) \
    N(kGadNfTherapyTime, 317) \
    N(kGadNfTherapyUnit, 318) \
    N(kGadNfTherapyButtons, 319) \
    N(kGadNfStart, 320) \
    N(kGadNfStop, 321) \
    N(kGadNfNoteButton, 322) \
    N(kGadNfMeasureFrame, 323) \
    N(kGadNfRecord, 324) \
    N(kGadNfRecordStop, 325) \
    N(kGadNfRecordDelete, 326) \
    N(kGadNfChartFrame, 327) \
    N(kGadNfLegendBio, 328) \
    N(kGadNfLegendFreq, 329) \
    N(kGadNfChartScroll, 330) \
    N(kGadNfDbFrame, 332) \
    N(kGadNfDbList, 333) \
    N(kGadNfDbDownload, 334) \
    N(kGadNfDbCancel, 335) \
    /* -- timer programs window */ \
    N(kGadTmTimeFrame, 392) \
    N(kGadTmHour, 393) \
    N(kGadTmMinute, 394) \
    N(kGadTmRunFrame, 395) \
    N(kGadTmOnce, 396) /* "Am" */ \
    N(kGadTmWeekly, 397) /* "Jeden" */ \
    N(kGadTmDaily, 398) /* "Täglich" */ \
    N(kGadTmDateFrame, 399) \
    N(kGadTmDate, 400) \
    N(kGadTmWeekdayFrame, 401) \
    N(kGadTmWeekday, 402) \
    N(kGadTmSequenceFrame, 403) \
    N(kGadTmTree, 404) \
    N(kGadTmDosageText, 405) \
    N(kGadTmDosage, 406) \
    N(kGadTmProgram, 407) /* "KORVEX Gerät programmieren" */ \
    N(kGadTmSlotFrame, 408) \
    R(kGadTmSlot1, 409, 7) /* options "1" ... "7": 409 ... 415 */ \
    N(kGadTmOnOff, 416) /* timer on / off */ \
    N(kGadTmNew, 417) /* "Neuer Termin" */ \
    N(kGadTmLock, 418) /* key lock */ \
    /* -- combination window */ \
    N(kGadCombineFrame, 442) \
    R(kGadCombineRow1, 443, 3) /* options "1", "2", "3" of row r: 443 + 4 (r - 1) + k - 1 */ \
    N(kGadCombineTitle1, 446) \
    R(kGadCombineRow2, 447, 3) \
    N(kGadCombineTitle2, 450) \
    R(kGadCombineRow3, 451, 3) \
    N(kGadCombineTitle3, 454) \
    N(kGadCombineCreate, 455) \
    N(kGadCombineCancel, 456) \
    /* -- sequence data manager */ \
    N(kGadDmCatalogueTree, 387) \
    N(kGadDmDeviceTree, 388) \
    N(kGadDmAddButton, 389) \
    N(kGadDmRemoveButton, 390) \
    N(kGadDmDeviceFrame, 391) \
    N(kGadDmCatalogueFrame, 530) /* never addressed after creation */ \
    /* -- sequence doctor */ \
    N(kGadDoctorFrame, 435) \
    N(kGadDoctorMarkersOnly, 436) \
    N(kGadDoctorWithComplex, 437) \
    N(kGadDoctorListFrame, 438) \
    N(kGadDoctorList, 439) \
    N(kGadDoctorCreate, 440) \
    N(kGadDoctorCancel, 441) \
    /* -- symbol view */ \
    N(kGadSymbolPrevious, 368) \
    N(kGadSymbolNext, 369) \
    /* -- progress window */ \
    N(kGadProgressBar, 12) \
    /* -- device manager window: frames */ \
    N(kGadDeviceListFrame, 600) \
    N(kGadDeviceNameFrame, 601) \
    /* end of the list */

// ---- Commands: menu items, toolbar buttons and keyboard shortcuts --------------------------------
#define WB_COMMANDS(N, R) \
    /* popup menu 4 (text editors) */ \
    N(kCmdBold, 10) \
    N(kCmdItalic, 11) \
    N(kCmdUnderline, 12) \
    N(kCmdTextColour, 13) \
    N(kCmdBackColour, 14) \
    N(kCmdSize9, 15) \
    N(kCmdSize10, 16) \
    N(kCmdSize11, 17) \
    N(kCmdSize12, 18) \
    N(kCmdSize14, 19) \
    N(kCmdCopy, 20) \
    N(kCmdCut, 21) \
    N(kCmdPaste, 22) \
    N(kCmdSelectAll, 23) \
    N(kCmdNormal, 24) \
    /* NF-wave window menu 6 and toolbar: updates, settings flags, help and info */ \
    N(kCmdNfSoftwareCheck, 38) \
    N(kCmdNfAutoSoftware, 39) \
    N(kCmdNfFirmwareCheck, 40) \
    N(kCmdNfAutoFirmware, 41) \
    N(kCmdNfAlwaysSave, 42) \
    N(kCmdNfHelp, 43) \
    N(kCmdNfAbout, 44) \
    N(kCmdNfDeviceInfo, 45) \
    N(kTbNfHelp, 60) \
    N(kTbNfDeviceInfo, 61) \
    N(kKeyNfHelp, 63) \
    /* main window menu 8 */ \
    N(kCmdOpenFile, 64) \
    N(kCmdCloseAll, 65) \
    N(kCmdQuit, 66) \
    N(kCmdSoftwareInfo, 67) \
    N(kCmdDeviceInfo, 68) \
    N(kCmdPrint, 69) \
    N(kCmdDoctor, 70) \
    N(kCmdCombine, 71) \
    N(kCmdSequenceData, 72) \
    N(kCmdTimerPrograms, 73) \
    N(kCmdHelp, 74) \
    N(kCmdViewSequence, 76) \
    N(kCmdViewRuns, 77) \
    N(kCmdNfTherapy, 78) \
    N(kCmdOpenDatabase, 79) \
    N(kCmdSendToDevice, 80) \
    N(kCmdAddNote, 81) \
    N(kCmdSendMail, 82) \
    N(kCmdLoadFromDevice, 83) \
    N(kCmdTextExport, 84) \
    N(kCmdToSymbols, 85) \
    N(kCmdContactMail, 86) \
    N(kCmdForum, 87) \
    N(kCmdShop, 88) \
    N(kCmdWebAddress, 89) \
    N(kCmdSoftwareCheck, 90) \
    N(kCmdAutoSoftwareCheck, 91) \
    N(kCmdFirmwareCheck, 92) \
    N(kCmdAutoFirmwareCheck, 93) \
    N(kCmdFirmwareUpdate, 94) \
    N(kCmdBeep, 95) \
    N(kCmdDeviceManager, 96) \
    /* main window toolbar 9 */ \
    N(kTbOpenFile, 98) \
    N(kTbSave, 99) \
    N(kTbPrint, 100) \
    N(kTbDatabase, 101) \
    N(kTbCloseAll, 102) \
    N(kTbHelp, 104) \
    N(kTbConnect, 105) \
    N(kTbBattery, 106) \
    N(kTbNote, 107) \
    N(kTbSend, 108) \
    N(kTbDoctor, 109) \
    N(kTbCombine, 110) \
    N(kKeyMainHelp, 111) \
    /* database window, the data manager and the timer programs window */ \
    N(kTbPaletteHelp, 120) \
    N(kKeyPaletteHelp, 121) \
    N(kKeySymbolHelp, 128) \
    /* no-device window menu 19, toolbar 20 */ \
    N(kCmdAnalysis, 156) \
    N(kCmdSequenceMode, 157) \
    N(kCmdNfMode, 158) \
    N(kCmdConnectDevice, 159) \
    N(kCmdNoDeviceQuit, 160) \
    N(kCmdNoDeviceHelp, 161) \
    N(kCmdNoDeviceInfo, 162) \
    N(kCmdNoDeviceContact, 163) \
    N(kCmdNoDeviceWeb, 164) \
    N(kTbNoDeviceHelp, 165) \
    N(kTbNoDeviceConnect, 166) \
    N(kKeyNoDeviceHelp, 167) \
    /* device manager window */ \
    N(kKeyDeviceManagerHelp, 168) \
    N(kKeyDeviceManagerReturn, 169) \
    /* "Daten übernehmen…" of the main window's and the no-device window's menus (the program's own) */ \
    N(kCmdImportData, 190) \
    N(kCmdNoDeviceImport, 191) \
    /* no-device window, NF-wave window */ \
    N(kCmdRestoreBackup, 192) \
    N(kCmdExportData, 193) \
    N(kCmdSupportBundle, 194) \
    N(kCmdNoDeviceExportData, 195) \
    N(kCmdNoDeviceSupportBundle, 196) \
    N(kCmdNfRestoreBackup, 197) \
    N(kCmdNfSupportBundle, 198) \
    /* -- sequence database window */ \
    N(kCmdDbOpen, 129) \
    N(kCmdDbSearch, 130) \
    N(kCmdDbDelete, 131) \
    N(kCmdDbHelp, 132) \
    N(kCmdDbDownload, 133) \
    N(kKeyDbHelp, 134) \
    N(kKeyDbSearch, 170) /* Return */ \
    /* -- notes window */ \
    N(kCmdNoteSave, 112) \
    N(kCmdNoteDelete, 113) \
    N(kCmdNoteHelp, 114) \
    N(kKeyNoteHelp, 115) \
    /* -- palette editor toolbar: device handling's buttons */ \
    N(kTbPaletteDeviceInfo, 118) /* "Geräteinfo" */ \
    N(kTbPaletteBattery, 119) /* "Geräte-Akkumanager" */ \
    /* -- palette editor */ \
    N(kTbPalSave, 116) /* "Farbpalette speichern" */ \
    N(kTbPalTransfer, 117) /* "Farbpalette zum Gerät übertragen" */ \
    /* -- NF-wave window */ \
    N(kCmdNfNew, 25) \
    N(kCmdNfOpen, 26) \
    N(kCmdNfSave, 27) \
    N(kCmdNfSaveTemplate, 28) \
    N(kCmdNfDelete, 29) \
    N(kCmdNfToDevice, 30) \
    N(kCmdNfFromDevice, 31) \
    N(kCmdNfFromOnline, 32) \
    N(kCmdNfClose, 33) \
    N(kCmdNfToOnline, 34) \
    N(kCmdNfChangeTemplate, 35) \
    N(kCmdNfDeleteTemplate, 36) \
    N(kCmdNfSequenceView, 37) \
    N(kCmdNfMeasureOpen, 46) \
    N(kCmdNfMeasureRecord, 47) \
    N(kCmdNfMeasureStop, 48) \
    N(kCmdNfMeasureCalibrate, 49) \
    N(kCmdNfMeasureSaveWithProgram, 50) \
    N(kCmdNfMeasureSaveAs, 51) \
    N(kCmdNfMeasureDelete, 52) \
    N(kTbNfNew, 53) \
    N(kTbNfOpen, 54) \
    N(kTbNfSave, 55) \
    N(kTbNfPrint, 56) \
    N(kTbNfSearch, 57) \
    N(kTbNfDelete, 58) \
    N(kTbNfSettings, 59) \
    /* -- timer programs window */ \
    N(kCmdTmProgram, 148) /* "Gerät programmieren" */ \
    N(kCmdTmOn, 149) /* "Timer" > "Ein" */ \
    N(kCmdTmOff, 150) /* "Timer" > "Aus" */ \
    N(kCmdTmHelp, 151) /* "Hilfe\tF1" (the frame opens the help topic) */ \
    N(kCmdTmClock, 152) /* "KORVEX Uhr stellen" */ \
    N(kCmdTmLock, 153) /* "KORVEX sperren" */ \
    N(kCmdTmClose, 154) /* "Schließen" */ \
    N(kKeyTmHelp, 155) /* F1 */ \
    /* -- sequence data manager */ \
    N(kCmdDmAdd, 135) /* "Hinzufügen": as the add button */ \
    N(kCmdDmRemove, 136) /* "Entfernen": as the remove button */ \
    N(kCmdDmRename, 137) /* "Umbenennen" */ \
    N(kCmdDmClose, 139) /* "Schließen" */ \
    N(kCmdDmRefresh, 140) /* "Daten aktualisieren": writes the device data */ \
    N(kCmdDmAddFromFile, 141) /* "Aus einer Datei hinzufügen" */ \
    N(kCmdDmHelp, 142) /* "Hilfe\tF1" */ \
    N(kTbDmWrite, 143) /* "Gerätedaten aktualisieren" */ \
    N(kTbDmSearch, 144) /* "Sequenz in Datenbank suchen" (the database window) */ \
    N(kTbDmAddFromFile, 145) /* "Sequenz aus einer Datei Hinzufügen" */ \
    N(kTbDmHelp, 146) /* "Hilfe" */ \
    N(kKeyDmHelp, 147) /* F1 */ \
    /* -- symbol view */ \
    N(kCmdOutlineNone, 122) \
    N(kCmdOutlineGates, 123) \
    N(kCmdDefaultPrinter, 124) \
    N(kCmdOtherPrinter, 125) \
    N(kCmdSymbolPrint, 126) \
    N(kTbSymbolHelp, 127) \
    /* end of the list */

// ---- Pictures ------------------------------------------------------------------------------------
#define WB_PICTURES(N, R) \
    /* -- the frame's pictures */ \
    N(kPicSplash, 1) /* splash window picture, 337 x 140 */ \
    N(kPicNoDevice, 2) /* no-device window picture, 60 x 79 */ \
    N(kPicConnectButton, 3) /* "connect" picture of button 428, 115 x 30 */ \
    N(kPicTbDatabase, 10) /* toolbar icons, 16 x 16 */ \
    N(kPicTbSend, 11) \
    N(kPicTbNote, 12) \
    N(kPicTbDoctor, 13) \
    N(kPicTbCombine, 14) \
    N(kPicTbCloseAll, 15) \
    N(kPicTbConnect, 16) \
    N(kPicTbBattery, 17) \
    /* -- sequence database window */ \
    N(kPicDbDownload, 70) \
    N(kPicDbLocal, 71) \
    N(kPicDbLocalNote, 72) \
    N(kPicDbGroup102, 73) \
    N(kPicDbGroup104, 74) \
    N(kPicDbGroup107, 75) \
    N(kPicDbSubstance, 76) \
    N(kPicDbHuman, 77) \
    N(kPicDbAnimal, 78) \
    N(kPicDbPlant, 79) \
    /* -- device handling */ \
    N(kPicDeviceConnected, 60) /* 16 x 16 */ \
    N(kPicDeviceFree, 61) /* 16 x 16 */ \
    N(kPicBattery, 62) /* 48 x 48, picture 347 of the battery monitor */ \
    /* -- timer programs window */ \
    N(kPicTmProgram, 110) /* 70 x 25 */ \
    N(kPicTmOnOff, 111) /* 40 x 40 */ \
    N(kPicTmNew, 112) \
    N(kPicTmLock, 113) \
    /* -- sequence data manager */ \
    N(kPicDmSubstance, 90) /* 16 x 16 tree icons */ \
    N(kPicDmHuman, 91) \
    N(kPicDmAnimal, 92) \
    N(kPicDmPlant, 93) \
    N(kPicDmGroup, 94) \
    N(kPicDmIndividual, 95) \
    N(kPicDmLocal, 96) \
    N(kPicDmPlain, 97) \
    N(kPicDmNone, 98) \
    N(kPicDmAdd, 99) /* 32 x 32 button images */ \
    N(kPicDmRemove, 100) \
    /* -- sequence doctor */ \
    N(kPicDoctorDownload, 231) \
    /* -- printing */ \
    N(kPicPrintLogo, 230) \
    /* -- symbol view */ \
    R(kPicSymbol, 200, 14) \
    /* end of the list */

#define WB_ID_ENUM_ITEM(name, number) name = (number),
#define WB_ID_ENUM_RANGE(name, first, count) name = (first),
enum WindowId : int { WB_WINDOWS(WB_ID_ENUM_ITEM, WB_ID_ENUM_RANGE) };
enum MenuId : int { WB_MENUS(WB_ID_ENUM_ITEM, WB_ID_ENUM_RANGE) };
enum ToolBarId : int { WB_TOOLBARS(WB_ID_ENUM_ITEM, WB_ID_ENUM_RANGE) };
enum TrayId : int { WB_TRAYS(WB_ID_ENUM_ITEM, WB_ID_ENUM_RANGE) };
enum GadgetId : int { WB_GADGETS(WB_ID_ENUM_ITEM, WB_ID_ENUM_RANGE) };
enum Command : int { WB_COMMANDS(WB_ID_ENUM_ITEM, WB_ID_ENUM_RANGE) };
enum Picture : int { WB_PICTURES(WB_ID_ENUM_ITEM, WB_ID_ENUM_RANGE) };
#undef WB_ID_ENUM_ITEM
#undef WB_ID_ENUM_RANGE

// The last option of the timer window's slot run.
inline constexpr int kGadTmSlot7 = kGadTmSlot1 + 6;

// ---- The checks -------------------------------------------------------------------------------
namespace ids {

struct Span {
    int first;
    int count;
};

// True when no two spans of the list overlap.
template <int K>
constexpr bool disjoint(const Span (&spans)[K]) {
    for (int i = 0; i < K; ++i)
        for (int j = i + 1; j < K; ++j)
            if (spans[i].first < spans[j].first + spans[j].count && spans[j].first < spans[i].first + spans[i].count)
                return false;
    return true;
}

#define WB_ID_SPAN_ITEM(name, number) Span{(number), 1},
#define WB_ID_SPAN_RANGE(name, first, count) Span{(first), (count)},
inline constexpr Span kWindows[] = {WB_WINDOWS(WB_ID_SPAN_ITEM, WB_ID_SPAN_RANGE)};
inline constexpr Span kMenus[] = {WB_MENUS(WB_ID_SPAN_ITEM, WB_ID_SPAN_RANGE)};
inline constexpr Span kToolBars[] = {WB_TOOLBARS(WB_ID_SPAN_ITEM, WB_ID_SPAN_RANGE)};
inline constexpr Span kTrays[] = {WB_TRAYS(WB_ID_SPAN_ITEM, WB_ID_SPAN_RANGE)};
inline constexpr Span kGadgets[] = {WB_GADGETS(WB_ID_SPAN_ITEM, WB_ID_SPAN_RANGE)};
inline constexpr Span kCommands[] = {WB_COMMANDS(WB_ID_SPAN_ITEM, WB_ID_SPAN_RANGE)};
inline constexpr Span kPictures[] = {WB_PICTURES(WB_ID_SPAN_ITEM, WB_ID_SPAN_RANGE)};
#undef WB_ID_SPAN_ITEM
#undef WB_ID_SPAN_RANGE

static_assert(disjoint(kWindows), "two windows share a number");
static_assert(disjoint(kMenus), "two menus share a number");
static_assert(disjoint(kToolBars), "two toolbars share a number");
static_assert(disjoint(kTrays), "two tray icons share a number");
static_assert(disjoint(kGadgets), "two gadgets share a number");
static_assert(disjoint(kCommands), "two commands (menu item, toolbar button, shortcut) share a number");
static_assert(disjoint(kPictures), "two pictures share a number");

}  // namespace ids
}  // namespace wb
