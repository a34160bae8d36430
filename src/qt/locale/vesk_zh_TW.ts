<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>PelorinGUI</name>
    <message>
        <source>Overview</source>
        <translation>概況</translation>
    </message>
    <message>
        <source>Click the unit to change how amounts are shown</source>
        <translation>點擊單位可切換金額的顯示方式</translation>
    </message>
    <message>
        <source>  &amp;Overview</source>
        <translation>  總覽(&amp;O)</translation>
    </message>
    <message>
        <source>Show general overview of wallet</source>
        <translation>顯示錢包總覽</translation>
    </message>
    <message>
        <source>  &amp;Send</source>
        <translation>  付款(&amp;S)</translation>
    </message>
    <message>
        <source>Send coins to a Vesk address</source>
        <translation>付款到 Vesk 位址</translation>
    </message>
    <message>
        <source>  &amp;Receive</source>
        <translation>  收款(&amp;R)</translation>
    </message>
    <message>
        <source>Request payments (generates QR codes and vesk: URIs)</source>
        <translation>要求付款（產生 QR 碼和 vesk: URI）</translation>
    </message>
    <message>
        <source>  &amp;Transactions</source>
        <translation>  交易紀錄(&amp;T)</translation>
    </message>
    <message>
        <source>Browse transaction history</source>
        <translation>瀏覽交易紀錄</translation>
    </message>
    <message>
        <source>  &amp;Locked</source>
        <translation>  鎖定(&amp;L)</translation>
    </message>
    <message>
        <source>Browse locked transaction history</source>
        <translation>瀏覽鎖定交易紀錄</translation>
    </message>
    <message>
        <source>  A&amp;pplications</source>
        <translation>  應用(&amp;P)</translation>
    </message>
    <message>
        <source>Browse applications regist</source>
        <translation>瀏覽已註冊的應用</translation>
    </message>
    <message>
        <source>  &amp;Assets</source>
        <translation>  資產(&amp;A)</translation>
    </message>
    <message>
        <source>Browse Assets distribution</source>
        <translation>瀏覽資產分發</translation>
    </message>
    <message>
        <source>  &amp;Candy</source>
        <translation>  糖果(&amp;C)</translation>
    </message>
    <message>
        <source>Browse Candy</source>
        <translation>瀏覽糖果</translation>
    </message>
    <message>
        <source>  &amp;Masternodes</source>
        <translation>  主節點(&amp;M)</translation>
    </message>
    <message>
        <source>Browse masternodes</source>
        <translation>瀏覽主節點</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>結束(&amp;X)</translation>
    </message>
    <message>
        <source>Quit application</source>
        <translation>結束應用程式</translation>
    </message>
    <message>
        <source>&amp;About Vesk Core</source>
        <translation>關於 Vesk Core(&amp;A)</translation>
    </message>
    <message>
        <source>Show information about Vesk Core</source>
        <translation>顯示 Vesk Core 的相關資訊</translation>
    </message>
    <message>
        <source>About &amp;Qt</source>
        <translation>關於 &amp;Qt</translation>
    </message>
    <message>
        <source>Show information about Qt</source>
        <translation>顯示 Qt 的相關資訊</translation>
    </message>
    <message>
        <source>&amp;Options...</source>
        <translation>選項(&amp;O)...</translation>
    </message>
    <message>
        <source>Modify configuration options for Vesk Core</source>
        <translation>修改 Vesk Core 的設定選項</translation>
    </message>
    <message>
        <source>&amp;Show / Hide</source>
        <translation>顯示 / 隱藏(&amp;S)</translation>
    </message>
    <message>
        <source>Show or hide the main Window</source>
        <translation>顯示或隱藏主視窗</translation>
    </message>
    <message>
        <source>&amp;Encrypt Wallet...</source>
        <translation>加密錢包(&amp;E)...</translation>
    </message>
    <message>
        <source>Encrypt the private keys that belong to your wallet</source>
        <translation>加密屬於您錢包的私鑰</translation>
    </message>
    <message>
        <source>&amp;Backup Wallet...</source>
        <translation>備份錢包(&amp;B)...</translation>
    </message>
    <message>
        <source>Backup wallet to another location</source>
        <translation>將錢包備份到其他位置</translation>
    </message>
    <message>
        <source>&amp;Change Passphrase...</source>
        <translation>變更密碼(&amp;C)...</translation>
    </message>
    <message>
        <source>Change the passphrase used for wallet encryption</source>
        <translation>變更錢包加密所用的密碼</translation>
    </message>
    <message>
        <source>&amp;Unlock Wallet...</source>
        <translation>解鎖錢包(&amp;U)...</translation>
    </message>
    <message>
        <source>Unlock wallet</source>
        <translation>解鎖錢包</translation>
    </message>
    <message>
        <source>&amp;Lock Wallet</source>
        <translation>鎖定錢包(&amp;L)</translation>
    </message>
    <message>
        <source>Sign &amp;message...</source>
        <translation>簽署訊息(&amp;M)...</translation>
    </message>
    <message>
        <source>Sign messages with your Vesk addresses to prove you own them</source>
        <translation>用您的 Vesk 位址簽署訊息來證明您擁有它們</translation>
    </message>
    <message>
        <source>&amp;Verify message...</source>
        <translation>驗證訊息(&amp;V)...</translation>
    </message>
    <message>
        <source>Verify messages to ensure they were signed with specified Vesk addresses</source>
        <translation>驗證訊息來確定它們是用指定的 Vesk 位址簽署的</translation>
    </message>
    <message>
        <source>&amp;Information</source>
        <translation>資訊(&amp;I)</translation>
    </message>
    <message>
        <source>Show diagnostic information</source>
        <translation>顯示診斷資訊</translation>
    </message>
    <message>
        <source>&amp;Debug console</source>
        <translation>除錯主控台(&amp;D)</translation>
    </message>
    <message>
        <source>Open debugging console</source>
        <translation>開啟除錯主控台</translation>
    </message>
    <message>
        <source>&amp;Network Monitor</source>
        <translation>網路監視器(&amp;N)</translation>
    </message>
    <message>
        <source>Show network monitor</source>
        <translation>顯示網路監視器</translation>
    </message>
    <message>
        <source>&amp;Peers list</source>
        <translation>節點列表(&amp;P)</translation>
    </message>
    <message>
        <source>Show peers info</source>
        <translation>顯示節點資訊</translation>
    </message>
    <message>
        <source>Wallet &amp;Repair</source>
        <translation>錢包修復(&amp;R)</translation>
    </message>
    <message>
        <source>Show wallet repair options</source>
        <translation>顯示錢包修復選項</translation>
    </message>
    <message>
        <source>Open Wallet &amp;Configuration File</source>
        <translation>開啟錢包設定檔(&amp;C)</translation>
    </message>
    <message>
        <source>Open configuration file</source>
        <translation>開啟設定檔</translation>
    </message>
    <message>
        <source>Open &amp;Masternode Configuration File</source>
        <translation>開啟主節點設定檔(&amp;M)</translation>
    </message>
    <message>
        <source>Open Masternode configuration file</source>
        <translation>開啟主節點設定檔</translation>
    </message>
    <message>
        <source>Show Automatic &amp;Backups</source>
        <translation>顯示自動備份(&amp;B)</translation>
    </message>
    <message>
        <source>Show automatically created wallet backups</source>
        <translation>顯示自動建立的錢包備份</translation>
    </message>
    <message>
        <source>&amp;Sending addresses...</source>
        <translation>付款位址(&amp;S)...</translation>
    </message>
    <message>
        <source>Show the list of used sending addresses and labels</source>
        <translation>顯示用過的付款位址和標籤列表</translation>
    </message>
    <message>
        <source>&amp;Receiving addresses...</source>
        <translation>收款位址(&amp;R)...</translation>
    </message>
    <message>
        <source>Show the list of used receiving addresses and labels</source>
        <translation>顯示用過的收款位址和標籤列表</translation>
    </message>
    <message>
        <source>Open &amp;URI...</source>
        <translation>開啟 &amp;URI...</translation>
    </message>
    <message>
        <source>Open a vesk: URI or payment request</source>
        <translation>開啟 vesk: URI 或付款要求</translation>
    </message>
    <message>
        <source>&amp;Command-line options</source>
        <translation>命令列選項(&amp;C)</translation>
    </message>
    <message>
        <source>Show the Vesk Core help message to get a list with possible Vesk Core command-line options</source>
        <translation>顯示 Vesk Core 說明訊息來取得可用的 Vesk Core 命令列選項列表</translation>
    </message>
    <message>
        <source>&amp;Quelmix information</source>
        <translation>Quelmix 資訊(&amp;Q)</translation>
    </message>
    <message>
        <source>Show the Quelmix basic information</source>
        <translation>顯示 Quelmix 基本資訊</translation>
    </message>
    <message>
        <source>Synchronizing with network...</source>
        <translation>正在與網路同步...</translation>
    </message>
    <message>
        <source>Connecting to peers...</source>
        <translation>正在連線到節點...</translation>
    </message>
    <message>
        <source>Catching up...</source>
        <translation>正在趕進度...</translation>
    </message>
    <message>
        <source>Up to date</source>
        <translation>已是最新</translation>
    </message>
    <message>
        <source>Indexing blocks on disk...</source>
        <translation>正在為磁碟上的區塊建立索引...</translation>
    </message>
    <message>
        <source>Processing blocks on disk...</source>
        <translation>正在處理磁碟上的區塊...</translation>
    </message>
    <message>
        <source>Reindexing blocks on disk...</source>
        <translation>正在重建磁碟上區塊的索引...</translation>
    </message>
    <message>
        <source>Syncing Headers (%1%)...</source>
        <translation>正在同步區塊標頭 (%1%)...</translation>
    </message>
    <message>
        <source>%1 behind</source>
        <translation>落後 %1</translation>
    </message>
    <message>
        <source>Last received block was generated %1 ago.</source>
        <translation>最近收到的區塊是在 %1 以前產生的。</translation>
    </message>
    <message>
        <source>Transactions after this will not yet be visible.</source>
        <translation>在這之後的交易還看不到。</translation>
    </message>
    <message>
        <source>Synchronizing additional data: %p%</source>
        <translation>正在同步附加資料：%p%</translation>
    </message>
    <message>
        <source>Network activity disabled</source>
        <translation>網路活動已停用</translation>
    </message>
    <message>
        <source>HD key generation is &lt;b&gt;enabled&lt;/b&gt;</source>
        <translation>HD 金鑰產生&lt;b&gt;已啟用&lt;/b&gt;</translation>
    </message>
    <message>
        <source>HD key generation is &lt;b&gt;disabled&lt;/b&gt;</source>
        <translation>HD 金鑰產生&lt;b&gt;已停用&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Wallet is &lt;b&gt;encrypted&lt;/b&gt; and currently &lt;b&gt;unlocked&lt;/b&gt;</source>
        <translation>錢包已&lt;b&gt;加密&lt;/b&gt;，目前為&lt;b&gt;解鎖&lt;/b&gt;狀態</translation>
    </message>
    <message>
        <source>Wallet is &lt;b&gt;encrypted&lt;/b&gt; and currently &lt;b&gt;unlocked&lt;/b&gt; for mixing only</source>
        <translation>錢包已&lt;b&gt;加密&lt;/b&gt;，目前&lt;b&gt;只為混幣解鎖&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Wallet is &lt;b&gt;encrypted&lt;/b&gt; and currently &lt;b&gt;locked&lt;/b&gt;</source>
        <translation>錢包已&lt;b&gt;加密&lt;/b&gt;，目前為&lt;b&gt;鎖定&lt;/b&gt;狀態</translation>
    </message>
    <message>
        <source>Unit to show amounts in. Click to select another unit.</source>
        <translation>顯示金額的單位。點一下選擇其他單位。</translation>
    </message>
    <message>
        <source>Vesk Core</source>
        <translation>Vesk Core</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>錯誤</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>資訊</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>中止</translation>
    </message>
    <message>
        <source>Sent transaction</source>
        <translation>付款交易</translation>
    </message>
    <message>
        <source>Incoming transaction</source>
        <translation>收款交易</translation>
    </message>
    <message>
        <source>Date: %1
</source>
        <translation>日期：%1
</translation>
    </message>
    <message>
        <source>Amount: %1
</source>
        <translation>金額：%1
</translation>
    </message>
    <message>
        <source>Type: %1
</source>
        <translation>種類：%1
</translation>
    </message>
    <message>
        <source>Label: %1
</source>
        <translation>標籤：%1
</translation>
    </message>
    <message>
        <source>Address: %1
</source>
        <translation>位址：%1
</translation>
    </message>
    <message>
        <source>Asset Name: %1
</source>
        <translation>資產名稱：%1
</translation>
    </message>
</context>
<context>
    <name>Notificator</name>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
</context>
<context>
    <name>SplashScreen</name>
    <message>
        <source>[testnet]</source>
        <translation>[測試網]</translation>
    </message>
    <message>
        <source>[regtest]</source>
        <translation>[回歸測試網]</translation>
    </message>
</context>
<context>
    <name>vesk-core</name>
    <message>
        <source>Loading...</source>
        <translation>正在載入...</translation>
    </message>
    <message>
        <source>Loading addresses...</source>
        <translation>正在載入位址...</translation>
    </message>
    <message>
        <source>Loading banlist...</source>
        <translation>正在載入封鎖列表...</translation>
    </message>
    <message>
        <source>Loading masternode cache...</source>
        <translation>正在載入主節點快取...</translation>
    </message>
    <message>
        <source>Loading masternode payment cache...</source>
        <translation>正在載入主節點付款快取...</translation>
    </message>
    <message>
        <source>Loading governance cache...</source>
        <translation>正在載入治理快取...</translation>
    </message>
    <message>
        <source>Loading fulfilled requests cache...</source>
        <translation>正在載入已完成要求快取...</translation>
    </message>
    <message>
        <source>Masternode cache is empty, skipping payments and governance cache...</source>
        <translation>主節點快取是空的，略過付款和治理快取...</translation>
    </message>
    <message>
        <source>Done loading</source>
        <translation>載入完成</translation>
    </message>
    <message>
        <source>Error loading block database</source>
        <translation>載入區塊資料庫時發生錯誤</translation>
    </message>
    <message>
        <source>Error opening block database</source>
        <translation>開啟區塊資料庫時發生錯誤</translation>
    </message>
    <message>
        <source>Corrupted block database detected</source>
        <translation>發現區塊資料庫損壞</translation>
    </message>
    <message>
        <source>Do you want to rebuild the block database now?</source>
        <translation>您要現在重建區塊資料庫嗎？</translation>
    </message>
    <message>
        <source>Initializing networking failed</source>
        <translation>網路初始化失敗</translation>
    </message>
    <message>
        <source>Failed to listen on any port. Use -listen=0 if you want this.</source>
        <translation>在任何通訊埠聽候失敗。如果您希望這樣的話，請用 -listen=0 參數。</translation>
    </message>
    <message>
        <source>Unable to start HTTP server. See debug log for details.</source>
        <translation>無法啟動 HTTP 伺服器。詳情請看除錯紀錄。</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message numerus="yes">
        <source>%n second(s)</source>
        <translation>
            <numerusform>%n 秒</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n minute(s)</source>
        <translation>
            <numerusform>%n 分鐘</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s)</source>
        <translation>
            <numerusform>%n 小時</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n day(s)</source>
        <translation>
            <numerusform>%n 天</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n week(s)</source>
        <translation>
            <numerusform>%n 週</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n year(s)</source>
        <translation>
            <numerusform>%n 年</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 %2</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <source>&amp;File</source>
        <translation>檔案(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>設定(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>工具(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>說明(&amp;H)</translation>
    </message>
</context>
<context>
    <name>ModalOverlay</name>
    <message>
        <source>Form</source>
        <translation>表單</translation>
    </message>
    <message>
        <source>Recent transactions may not yet be visible, and therefore your wallet's balance might be incorrect. This information will be correct once your wallet has finished synchronizing with the Vesk network, as detailed below.</source>
        <translation>最近的交易可能尚未顯示，因此您的錢包餘額可能不正確。錢包與 Vesk 網路同步完成後，這些資訊將會正確，詳情如下。</translation>
    </message>
    <message>
        <source>Attempting to spend Vesk that are affected by not-yet-displayed transactions will not be accepted by the network.</source>
        <translation>試圖花費受尚未顯示的交易影響的 Vesk 將不會被網路接受。</translation>
    </message>
    <message>
        <source>Number of blocks left</source>
        <translation>剩餘區塊數</translation>
    </message>
    <message>
        <source>Unknown...</source>
        <translation>未知...</translation>
    </message>
    <message>
        <source>Last block time</source>
        <translation>上一區塊時間</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>進度</translation>
    </message>
    <message>
        <source>Progress increase per hour</source>
        <translation>每小時進度增加</translation>
    </message>
    <message>
        <source>calculating...</source>
        <translation>正在計算...</translation>
    </message>
    <message>
        <source>Estimated time left until synced</source>
        <translation>預計剩餘同步時間</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隱藏</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>Unknown. Syncing Headers (%1)...</source>
        <translation>未知。正在同步區塊頭 (%1)...</translation>
    </message>
</context>
<context>
    <name>OverviewPage</name>
    <message>
        <source>Available:</source>
        <translation>可用：</translation>
    </message>
    <message>
        <source>Pending:</source>
        <translation>待確認：</translation>
    </message>
    <message>
        <source>Locked:</source>
        <translation>已鎖定：</translation>
    </message>
    <message>
        <source>Total:</source>
        <translation>總計：</translation>
    </message>
    <message>
        <source>Recent transactions</source>
        <translation>最近的交易</translation>
    </message>
</context>
</TS>
