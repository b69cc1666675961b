; The Windows installer: installs the deployment folder for all users into
; Program Files, with a Start-menu shortcut and an uninstaller registered
; under Add or Remove Programs. "/S" installs and uninstalls silently.
;
; makensis -DARCH=x64|x86 -DDEPLOY=<folder> -DICON=<.ico> -DFILES=<list.nsh>
;          -DUNFILES=<list.nsh> -DSIZE_KB=<n> -DOUTFILE=<installer.exe> -DRELEASE=<release.nsh> quenlith.nsi
; The release's version and year come in RELEASE, which the program's CMake
; build makes from debian/changelog (packaging/windows/release.nsh.in).
; The two lists, made by scripts/windows-package from the folder, name every
; file and folder, so that the uninstaller removes exactly what was installed.
; The x64 installer is itself a 64-bit program, like what it installs, so it
; cannot start on 32-bit Windows at all.
; Installing over an earlier install first runs that install's own
; uninstaller, so no file of it stays behind. Neither the installer nor the
; uninstaller touches the folder while Quenlith runs: they ask to close it
; first (silently, they end with exit code 2).
!if "${ARCH}" == "x64"
  Target amd64-unicode
!else
  Target x86-unicode
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "${RELEASE}"

!define PRODUCT "Quenlith"
!define PUBLISHER "The Quenlith developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quenlith"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
!if "${ARCH}" == "x64"
  InstallDir "$PROGRAMFILES64\${PRODUCT}"
!else
  InstallDir "$PROGRAMFILES\${PRODUCT}"
!endif

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Copyright (c) ${YEAR} ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The line under the licence names the button as it is labelled.
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(LicenseBottom)"
!insertmacro MUI_PAGE_LICENSE "${DEPLOY}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\quenlith.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString LicenseBottom ${LANG_SIMPCHINESE} "如果你接受许可证的条款，请点击 [我接受(I)] 继续安装。你必须在接受后才能安装 $(^NameDA) 。"
LangString LicenseBottom ${LANG_ENGLISH} "If you accept the terms of the agreement, click I Agree to continue. You must accept the agreement to install $(^NameDA)."
LangString CloseFirst ${LANG_SIMPCHINESE} "Quenlith 正在运行。请先关闭它，然后再试一次。"
LangString CloseFirst ${LANG_ENGLISH} "Quenlith is running. Please close it first, then try again."

; Stops, with exit code 2, while quenlith.exe in FOLDER runs: a running
; program's file cannot be opened for writing.
!macro StopWhileRunning FOLDER
  IfFileExists "${FOLDER}\quenlith.exe" 0 +7
    ClearErrors
    FileOpen $0 "${FOLDER}\quenlith.exe" a
    IfErrors 0 +3
      MessageBox MB_ICONSTOP "$(CloseFirst)" /SD IDOK
      Abort
    FileClose $0
!macroend

Function .onInit
  SetShellVarContext all
!if "${ARCH}" == "x64"
  SetRegView 64
!endif
  ; An earlier install: its folder becomes the default, and nothing may
  ; run from it.
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  StrCmp $1 "" no_earlier_install
    StrCpy $INSTDIR $1
    !insertmacro StopWhileRunning "$1"
  no_earlier_install:
FunctionEnd

Function un.onInit
  SetShellVarContext all
!if "${ARCH}" == "x64"
  SetRegView 64
!endif
  !insertmacro StopWhileRunning "$INSTDIR"
FunctionEnd

Section "Quenlith"
  ; An earlier install is removed by its own uninstaller first, waiting for
  ; it ("_?=" runs it in place); then the uninstaller itself and the folder.
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  StrCmp $1 "" fresh
  IfFileExists "$1\uninstall.exe" 0 fresh
    !insertmacro StopWhileRunning "$1"
    ExecWait '"$1\uninstall.exe" /S _?=$1' $2
    StrCmp $2 "0" +3
      MessageBox MB_ICONSTOP "$(CloseFirst)" /SD IDOK
      Abort
    Delete "$1\uninstall.exe"
    RMDir "$1"
  fresh:
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\quenlith.exe" "" "$INSTDIR\quenlith.exe" 0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quenlith.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
