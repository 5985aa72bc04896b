<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ja_JP">
<context>
    <name>FileSave</name>
    <message>
        <source>通常のファイルではありません</source>
        <translation>Not a regular file</translation>
    </message>
</context>
<context>
    <name>Platform</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>エラー</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>情報</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>Sres</name>
    <message>
        <source>接続</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>切断</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>未接続</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>Gateway経由で%s</source>
        <translation>Via gateway %s</translation>
    </message>
    <message>
        <source>%s には、接続できません</source>
        <translation>Cannot connect to %s</translation>
    </message>
    <message>
        <source>%s に接続中</source>
        <translation>Connecting to %s</translation>
    </message>
    <message>
        <source>接続できませんでした</source>
        <translation>Could not connect</translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>バージョン情報</source>
        <translation>About Pondrel</translation>
    </message>
    <message>
        <source>FileVersion</source>
        <translation>FileVersion</translation>
    </message>
    <message>
        <source>ProductName</source>
        <translation>ProductName</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>Comments</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Pondrel</source>
        <translation>Pondrel</translation>
    </message>
    <message>
        <source>ターゲットIP</source>
        <translation>Target IP</translation>
    </message>
    <message>
        <source>xxx.xxx.xxx.xxx</source>
        <translation>xxx.xxx.xxx.xxx</translation>
    </message>
    <message>
        <source>バージョン</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>接続</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>キャプチャ</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Varnel電子工業(株)</source>
        <translation>Varnel Electronics</translation>
    </message>
    <message>
        <source>スクリーンショットのキャプチャ</source>
        <translation>Capture Screenshot</translation>
    </message>
    <message>
        <source>ビットマップファイル(*.bmp)|*.bmp</source>
        <translation>Bitmap files (*.bmp)|*.bmp</translation>
    </message>
</context>
<context>
    <name>TZQSelectDlg</name>
    <message>
        <source>接続先の選択</source>
        <translation>Select Target</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>IPアドレス</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>候補</source>
        <translation>Found</translation>
    </message>
    <message>
        <source>再スキャン</source>
        <translation>Rescan</translation>
    </message>
    <message>
        <source>IPアドレスを指定してください</source>
        <translation>Please enter an IP address</translation>
    </message>
    <message>
        <source>指定したアドレスに測定器がありません</source>
        <translation>No instrument at that address</translation>
    </message>
    <message>
        <source>Zone</source>
        <translation>Zone</translation>
    </message>
</context>
</TS>
