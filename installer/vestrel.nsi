; The Windows installer: per user, without elevation, into
; %LOCALAPPDATA%\Programs\Vestrel. Made by the package_installer target
; (./package), which defines:
;   VERSION    the project's version, e.g. 1.0
;   VERSION4   the same with four numbers, for the version resource
;   PROGRAM    the folder holding vestrel.exe
;   SIMULATED  the folder holding the simulated QELVIX.dll
;   SOURCE     the source tree (the icon, the example settings, the notes)
;   OUTFILE    the installer to write
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "StrFunc.nsh"
${StrStr}

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vestrel"
!define SIMULATED_FOLDER "Simulated unit"
!define PUBLISHER "The Vestrel developers"

Name "Vestrel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vestrel"
; An upgrade goes where the version before it went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "Vestrel"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Vestrel ${VERSION} setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${SOURCE}\resources\icons\vestrel.ico"
!define MUI_UNICON "${SOURCE}\resources\icons\vestrel.ico"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "This installs Vestrel ${VERSION} for you alone; it needs no administrator.$\r$\n$\r$\nVestrel talks to the oscilloscope through the instrument's own 64-bit driver, QELVIX.dll. Put it beside vestrel.exe in the folder you choose next, or name its place with vestrel.exe --driver PATH or with Driver=PATH in the [Vestrel] section of Streaming.cfg. Vestrel never loads a driver from the folder it is started from.$\r$\n$\r$\nThe simulated unit lets you try Vestrel without the instrument; it has a folder and a shortcut of its own and never takes the real driver's place."
!insertmacro MUI_PAGE_WELCOME
!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "Vestrel ${VERSION} is installed in $INSTDIR.$\r$\n$\r$\nPut the instrument's 64-bit QELVIX.dll beside vestrel.exe there (or name its place with --driver or the Driver setting), then start Vestrel from the Start menu. $\"Vestrel (simulated unit)$\" starts it with the simulated instrument."
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "Vestrel will be removed from the folder below. Your settings (Streaming.cfg), your recordings and exports, and a driver you put there yourself are kept."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; A /D= folder that the installer finds unusable (a file in its place, say)
; would otherwise be swapped silently for the default one.
Function .onInit
    System::Call 'kernel32::GetCommandLineW() w .r0'
    ${StrStr} $1 $0 " /D="
    ${If} $1 != ""
        StrCpy $1 $1 "" 4
        ${If} $1 != $INSTDIR
        ${AndIf} "$1\" != $INSTDIR
            MessageBox MB_OK|MB_ICONSTOP "Vestrel cannot be installed in $1: that is not a folder that can be made. Nothing was installed." /SD IDOK
            SetErrorLevel 3
            Quit
        ${EndIf}
    ${EndIf}
FunctionEnd

; Fails the whole install, before anything is written, when the folder
; cannot be made or written: nothing is left half installed.
Function CheckFolderWritable
    ClearErrors
    CreateDirectory "$INSTDIR"
    ${If} ${Errors}
    ${OrIfNot} ${FileExists} "$INSTDIR\*.*"
        Goto failed
    ${EndIf}
    ClearErrors
    FileOpen $0 "$INSTDIR\vestrel-setup-probe.tmp" w
    ${If} ${Errors}
        Goto failed
    ${EndIf}
    FileClose $0
    Delete "$INSTDIR\vestrel-setup-probe.tmp"
    Return
failed:
    MessageBox MB_OK|MB_ICONSTOP "Vestrel cannot be installed in $INSTDIR: that folder cannot be made or written. Nothing was installed. Choose a folder you may write (/D=FOLDER when silent)." /SD IDOK
    SetErrorLevel 3
    Quit
FunctionEnd

Section "Vestrel" SectionProgram
    SectionIn RO
    Call CheckFolderWritable
    SetOutPath "$INSTDIR"
    File "${PROGRAM}\vestrel.exe"
    File "/oname=README.txt" "${SOURCE}\docs\replacing-the-driver.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Vestrel.lnk" "$INSTDIR\vestrel.exe" "" "$INSTDIR\vestrel.exe" 0 \
        SW_SHOWNORMAL "" "Vestrel, with the instrument's driver"
SectionEnd

Section "Simulated unit (to try Vestrel without the instrument)" SectionSimulated
    SetOutPath "$INSTDIR\${SIMULATED_FOLDER}"
    File "${SIMULATED}\QELVIX.dll"
    File "${SOURCE}\sim\qelvix-sim.ini"
    ; Started from the install folder, so nothing in a user's folder counts.
    SetOutPath "$INSTDIR"
    CreateShortcut "$SMPROGRAMS\Vestrel (simulated unit).lnk" "$INSTDIR\vestrel.exe" \
        '--driver "$INSTDIR\${SIMULATED_FOLDER}"' "$INSTDIR\vestrel.exe" 0 SW_SHOWNORMAL "" \
        "Vestrel with a simulated instrument"
SectionEnd

Section "-Uninstall entry"
    ; An upgrade without the simulated unit drops the older one's.
    ${IfNot} ${SectionIsSelected} ${SectionSimulated}
        Delete "$INSTDIR\${SIMULATED_FOLDER}\QELVIX.dll"
        Delete "$INSTDIR\${SIMULATED_FOLDER}\qelvix-sim.ini"
        RMDir "$INSTDIR\${SIMULATED_FOLDER}"
        Delete "$SMPROGRAMS\Vestrel (simulated unit).lnk"
    ${EndIf}
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Vestrel"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vestrel.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionProgram} "vestrel.exe and its notes. It uses the instrument's QELVIX.dll, beside it or where you name it."
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionSimulated} "A simulated four-channel unit in a folder of its own, with the shortcut $\"Vestrel (simulated unit)$\"."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Only what the installer made; the folder goes when nothing else is in it.
Section "Uninstall"
    Delete "$SMPROGRAMS\Vestrel.lnk"
    Delete "$SMPROGRAMS\Vestrel (simulated unit).lnk"
    Delete "$INSTDIR\${SIMULATED_FOLDER}\QELVIX.dll"
    Delete "$INSTDIR\${SIMULATED_FOLDER}\qelvix-sim.ini"
    RMDir "$INSTDIR\${SIMULATED_FOLDER}"
    Delete "$INSTDIR\vestrel.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DetailPrint "Your settings (Streaming.cfg), recordings and exports are kept."
SectionEnd
