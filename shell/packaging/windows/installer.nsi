; The Windows installer: a per-user install that needs no administrator, into the user's own
; programs folder, with a Start-menu shortcut and an uninstaller listed in the user's apps. Beside
; the program go Microsoft's WebView2Loader.dll, as Microsoft's package has it, and its licence
; (WebView2Loader-LICENSE.txt, the package's LICENSE.txt), whose terms ask that it go with the DLL.
; The uninstaller removes exactly what the installer put there; the user's saves, the Downloads
; folder and anything else the user keeps in the program's folder stay.
;
; scripts/package.sh passes the values:
;   NAME, VERSION (x.y.z), IDENTIFIER  from shell/config/app.json
;   EXE      the built executable
;   VERSION_BLOCK  its version resource, as tools/extract_version_block.py writes it
;   ICON     the installer's icon (.ico)
;   WEBVIEW2_LOADER  WebView2Loader.dll of the pinned Microsoft.Web.WebView2 package
;   WEBVIEW2_NOTICE  that package's LICENSE.txt
;   OUTFILE  where the installer goes

Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true
; The installer records no file's time (the installed files get the time they are installed at),
; so that the same files give the same installer whenever and wherever it is built.
SetDateSave off
; The file is named ...-setup-x64.exe as players expect. Its manifest asks for no elevation, so
; Windows' installer detection does not prompt for an administrator on account of the name.
!pragma warning disable 9000

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PROGRAMS_FOLDER "$LOCALAPPDATA\Programs"
!define UNINSTALL_LIST "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_LIST}\${IDENTIFIER}"
!define SHORTCUT "$SMPROGRAMS\${NAME}.lnk"
!define LOADER "WebView2Loader.dll"
!define NOTICE "WebView2Loader-LICENSE.txt"
; The stable channel of the Evergreen WebView2 Runtime.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "${PROGRAMS_FOLDER}\${NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

; The program's own version block, copied from it: the file properties of both show the same.
PEAddResource "${VERSION_BLOCK}" "#16" "#1" 1033

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${NAME}.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

; Installed means a non-empty version other than 0.0.0.0 in one of the runtime's three keys:
; per machine (32-bit view on 64-bit Windows, then the native one) or per user.
Function WebView2Version
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
  ${If} $0 == ""
    ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
  ${If} $0 == ""
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
FunctionEnd

; Without the runtime the program cannot open its window: say so, and where Microsoft offers it,
; before anything is installed. Installing goes on; nothing is downloaded.
Function .onInit
  Call WebView2Version
  ${If} $0 == ""
  ${AndIfNot} ${Silent}
    MessageBox MB_OK|MB_ICONINFORMATION "${NAME}을(를) 실행하려면 Microsoft Edge WebView2 런타임이 필요해요.$\r$\n이 컴퓨터에서는 찾지 못했어요.$\r$\n$\r$\nMicrosoft에서 무료로 받을 수 있어요:$\r$\n${WEBVIEW2_DOWNLOAD_PAGE}$\r$\n$\r$\n설치는 계속할 수 있어요. 런타임을 설치한 뒤 ${NAME}을(를) 실행하세요."
  ${EndIf}
FunctionEnd

; Adds the size in bytes of one installed file to $1.
!macro ADD_SIZE FILE
  ${GetSize} "$INSTDIR" "/M=${FILE} /S=0B /G=0" $4 $2 $3
  IntOp $1 $1 + $4
!macroend

Section
  ; The programs folder and the list of uninstallers may not exist yet: whichever of them this
  ; installer makes, the uninstaller takes away again if nothing else came to live in it.
  StrCpy $5 0
  ${IfNot} ${FileExists} "${PROGRAMS_FOLDER}\*.*"
    StrCpy $5 1
  ${EndIf}
  StrCpy $6 1
  ClearErrors
  EnumRegKey $7 HKCU "${UNINSTALL_LIST}" 0
  ${IfNot} ${Errors}
    StrCpy $6 0
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "/oname=${NAME}.exe" "${EXE}"
  File "/oname=${LOADER}" "${WEBVIEW2_LOADER}"
  File "/oname=${NOTICE}" "${WEBVIEW2_NOTICE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${NAME}.exe" "" "$INSTDIR\${NAME}.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${NAME}.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} $5 = 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "CreatedProgramsFolder" 1
  ${EndIf}
  ${If} $6 = 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "CreatedUninstallList" 1
  ${EndIf}
  ; What the installer put there, in KiB, as the apps list shows it.
  StrCpy $1 0
  !insertmacro ADD_SIZE "${NAME}.exe"
  !insertmacro ADD_SIZE "${LOADER}"
  !insertmacro ADD_SIZE "${NOTICE}"
  !insertmacro ADD_SIZE "uninstall.exe"
  IntOp $1 $1 / 1024
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

; Only what the installer wrote, by name; the folder goes only if nothing else is left in it.
Section Uninstall
  ; A running program cannot be deleted on Windows: stop before anything is gone.
  ClearErrors
  Delete "$INSTDIR\${NAME}.exe"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONEXCLAMATION "${NAME}이(가) 실행 중이라 지울 수 없어요.$\r$\n${NAME} 창을 닫고 다시 제거하세요." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\${LOADER}"
  Delete "$INSTDIR\${NOTICE}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ReadRegDWORD $5 HKCU "${UNINSTALL_KEY}" "CreatedProgramsFolder"
  ReadRegDWORD $6 HKCU "${UNINSTALL_KEY}" "CreatedUninstallList"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${If} $5 = 1
    RMDir "${PROGRAMS_FOLDER}"
  ${EndIf}
  ${If} $6 = 1
    DeleteRegKey /ifempty HKCU "${UNINSTALL_LIST}"
  ${EndIf}
SectionEnd
