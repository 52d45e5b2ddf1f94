; The Windows installer of Brevane, made with NSIS (packaging/windows/package.sh runs makensis):
;   makensis -DSTAGE=<staged files> -DVERSION=<x.y.z> -DOUTFILE=<installer.exe> brevane.nsi
; It installs the VST3 bundle into Common Files\VST3, the CLAP into Common Files\CLAP, the factory
; presets where VST3 hosts look for shared factory presets (ProgramData\VST3 Presets\Kestrune\Brevane),
; the standalone application, the renderer and the manual into Program Files\Brevane, a Start-menu
; folder, and an uninstaller registered in Add/Remove Programs that removes all of it. /S installs
; (and Uninstall.exe /S uninstalls) silently.
; A 64-bit installer (Brevane is 64-bit only; Wine prefixes without 32-bit support run it too).
Target amd64-unicode
!include "x64.nsh"

!define PRODUCT "Brevane"
!define COMPANY "Kestrune"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "${COMPANY} ${PRODUCT} ${VERSION}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "${PRODUCT} needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Brevane"
    ; ProgramData and the Start menu of all users, as an installation into Program Files is.
    SetShellVarContext all

    SetOutPath "$INSTDIR"
    File "${STAGE}\Brevane\Brevane.exe"
    File "${STAGE}\Brevane\brevane-render.exe"
    File "${STAGE}\Brevane\Brevane-manual.html"

    SetOutPath "$COMMONFILES64\VST3"
    File /r "${STAGE}\VST3\Brevane.vst3"

    SetOutPath "$COMMONFILES64\CLAP"
    File "${STAGE}\CLAP\Brevane.clap"
    File "${STAGE}\CLAP\Brevane-manual.html"

    SetOutPath "$APPDATA\VST3 Presets\${COMPANY}\${PRODUCT}"
    File "${STAGE}\VST3 Presets\${COMPANY}\${PRODUCT}\*.vstpreset"

    SetOutPath "$INSTDIR"
    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\Brevane.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT} manual.lnk" "$INSTDIR\Brevane-manual.html"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\Uninstall.exe"

    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Brevane.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all

    ; Every file by name: the installation folder may be one the user chose, holding other files.
    Delete "$INSTDIR\Brevane.exe"
    Delete "$INSTDIR\brevane-render.exe"
    Delete "$INSTDIR\Brevane-manual.html"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"

    ; The bundle and the factory-preset folder are ours alone.
    RMDir /r "$COMMONFILES64\VST3\Brevane.vst3"
    Delete "$COMMONFILES64\CLAP\Brevane.clap"
    Delete "$COMMONFILES64\CLAP\Brevane-manual.html"
    RMDir "$COMMONFILES64\CLAP"
    RMDir "$COMMONFILES64\VST3"
    RMDir /r "$APPDATA\VST3 Presets\${COMPANY}\${PRODUCT}"
    RMDir "$APPDATA\VST3 Presets\${COMPANY}"
    RMDir "$APPDATA\VST3 Presets"

    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT} manual.lnk"
    Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
