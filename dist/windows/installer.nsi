; The Windows installer: the programs, their DLLs, data files, documents and
; licences into one folder (the data files beside the programs, where they
; look for them), a Start-menu entry that starts the program there, an entry
; in the system's list of installed programs and an uninstaller that removes
; exactly what was installed. `setup.exe /S` installs without a question
; (`/D=FOLDER`, last on the line, chooses the folder).
;
; scripts/windows-dist.sh runs makensis with these defined:
;   VERSION    the version, 1.1.0
;   OUTFILE    the installer to write
;   FILES      a file of File lines (with SetOutPath) for the installed tree
;   UNFILES    a file of Delete and RMDir lines removing the same tree
;   SIZE_KB    the installed size, for the list of installed programs
;   LICENSE    the licence shown before installing (the program's GPL)
;   ICON       the installer's and the uninstaller's icon (else NSIS's own)
; and may define APP_NAME (the Start-menu entry and folder), APP_EXE (the
; program the entry starts) and APP_ID (the key of the uninstall entry).

!ifndef APP_NAME
  !define APP_NAME "Pillars"
!endif
!ifndef APP_EXE
  !define APP_EXE "pillars.exe"
!endif
!ifndef APP_ID
  !define APP_ID "pillars"
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"

; A 64-bit installer: the programs are 64-bit, and its stub runs where they
; run.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

Name "${APP_NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP_NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP_NAME} ${VERSION}"
!ifdef ICON
  Icon "${ICON}"
  UninstallIcon "${ICON}"
!endif
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APP_NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${APP_NAME} installer"
VIAddVersionKey "LegalCopyright" "GNU General Public License version 3 or later"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${LICENSE}"

Section "Install"
  SetRegView 64
  SetShellVarContext all
  !include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; Started in the installed folder, which holds the data files.
  CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP_EXE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$SMPROGRAMS\${APP_NAME}.lnk"
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only if empty: files the user put there stay.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
