; The installer of the Windows build: the folder that package.sh gathered, a Start-menu entry and
; an uninstaller. makensis -DVERSION=... -DSTAGE=folder -DOUTFILE=setup.exe t55console.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "x64.nsh"

Name "t55console ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\t55console"
InstallDirRegKey HKLM "Software\t55console" "InstallDir"
Icon "${STAGE}\t55console.ico"
UninstallIcon "${STAGE}\t55console.ico"
LicenseData "${STAGE}\licenses\t55console.txt"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\t55console"

Section "t55console"
    SetRegView 64
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "Software\t55console" "InstallDir" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "t55console"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\t55console.ico"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    SetShellVarContext all
    CreateDirectory "$SMPROGRAMS\t55console"
    CreateShortcut "$SMPROGRAMS\t55console\t55console.lnk" "$INSTDIR\t55console.exe" "" \
        "$INSTDIR\t55console.ico"
    CreateShortcut "$SMPROGRAMS\t55console\Uninstall t55console.lnk" "$INSTDIR\uninstall.exe"
SectionEnd

Section "Uninstall"
    SetRegView 64
    SetShellVarContext all
    Delete "$SMPROGRAMS\t55console\t55console.lnk"
    Delete "$SMPROGRAMS\t55console\Uninstall t55console.lnk"
    RMDir "$SMPROGRAMS\t55console"
    RMDir /r "$INSTDIR\platforms"
    RMDir /r "$INSTDIR\styles"
    RMDir /r "$INSTDIR\licenses"
    Delete "$INSTDIR\*.exe"
    Delete "$INSTDIR\*.dll"
    Delete "$INSTDIR\t55console.ico"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "Software\t55console"
SectionEnd
