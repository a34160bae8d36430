<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>AddressBookPage</name>
    <message>
        <source>Right-click to edit address or label</source>
        <translation>按右鍵編輯位址或標籤</translation>
    </message>
    <message>
        <source>Create a new address</source>
        <translation>建立新位址</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>新增(&amp;N)</translation>
    </message>
    <message>
        <source>Copy the currently selected address to the system clipboard</source>
        <translation>將所選位址複製到系統剪貼簿</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>複製(&amp;C)</translation>
    </message>
    <message>
        <source>Delete the currently selected address from the list</source>
        <translation>從列表中刪除所選位址</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>刪除(&amp;D)</translation>
    </message>
    <message>
        <source>Export the data in the current tab to a file</source>
        <translation>將目前分頁的資料匯出到檔案</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>匯出(&amp;E)</translation>
    </message>
    <message>
        <source>C&amp;lose</source>
        <translation>關閉(&amp;L)</translation>
    </message>
    <message>
        <source>Choose the address to send coins to</source>
        <translation>選擇要付款的位址</translation>
    </message>
    <message>
        <source>Choose the address to receive coins with</source>
        <translation>選擇用於收款的位址</translation>
    </message>
    <message>
        <source>C&amp;hoose</source>
        <translation>選擇(&amp;H)</translation>
    </message>
    <message>
        <source>Sending addresses</source>
        <translation>付款位址</translation>
    </message>
    <message>
        <source>Receiving addresses</source>
        <translation>收款位址</translation>
    </message>
    <message>
        <source>These are your Vesk addresses for sending payments. Always check the amount and the receiving address before sending coins.</source>
        <translation>這些是您用於付款的 Vesk 位址。付款之前，請務必核對金額和收款位址。</translation>
    </message>
    <message>
        <source>These are your Vesk addresses for receiving payments. It is recommended to use a new receiving address for each transaction.</source>
        <translation>這些是您用於收款的 Vesk 位址。建議每筆交易都使用一個新的收款位址。</translation>
    </message>
    <message>
        <source>&amp;Copy Address</source>
        <translation>複製位址(&amp;C)</translation>
    </message>
    <message>
        <source>Copy &amp;Label</source>
        <translation>複製標籤(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>編輯(&amp;E)</translation>
    </message>
    <message>
        <source>Export Address List</source>
        <translation>匯出位址列表</translation>
    </message>
    <message>
        <source>Comma separated file (*.csv)</source>
        <translation>逗號分隔檔案 (*.csv)</translation>
    </message>
    <message>
        <source>Exporting Failed</source>
        <translation>匯出失敗</translation>
    </message>
    <message>
        <source>There was an error trying to save the address list to %1: %2. Please try again.</source>
        <translation>嘗試將位址列表儲存到 %1 時發生錯誤：%2。請重試。</translation>
    </message>
</context>
<context>
    <name>AddressTableModel</name>
    <message>
        <source>Label</source>
        <translation>標籤</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>位址</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>（無標籤）</translation>
    </message>
</context>
<context>
    <name>ApplicationsPage</name>
    <message>
        <source>Form</source>
        <translation>表單</translation>
    </message>
    <message>
        <source>Regist</source>
        <translation>註冊</translation>
    </message>
    <message>
        <source>Regist Record</source>
        <translation>註冊紀錄</translation>
    </message>
</context>
<context>
    <name>ApplicationsRegistRecordModel</name>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Application Name</source>
        <translation>應用名稱</translation>
    </message>
    <message>
        <source>Application ID</source>
        <translation>應用 ID</translation>
    </message>
    <message>
        <source>Manager Address</source>
        <translation>管理員位址</translation>
    </message>
    <message>
        <source>Date and time that the application was registed.</source>
        <translation>應用註冊的日期和時間。</translation>
    </message>
    <message>
        <source>Application Name of assets regist.</source>
        <translation>註冊的應用名稱。</translation>
    </message>
    <message>
        <source>Application ID of assets regist.</source>
        <translation>註冊的應用 ID。</translation>
    </message>
    <message>
        <source>Manager address of assets regist.</source>
        <translation>註冊的管理員位址。</translation>
    </message>
</context>
<context>
    <name>ApplicationsRegistRecordView</name>
    <message>
        <source>Enter application name to search</source>
        <translation>輸入應用名稱進行搜尋</translation>
    </message>
    <message>
        <source>Enter application id to search</source>
        <translation>輸入應用 ID 進行搜尋</translation>
    </message>
    <message>
        <source>Enter manager address to search</source>
        <translation>輸入管理員位址進行搜尋</translation>
    </message>
    <message>
        <source>Copy application name</source>
        <translation>複製應用名稱</translation>
    </message>
    <message>
        <source>Copy application ID</source>
        <translation>複製應用 ID</translation>
    </message>
    <message>
        <source>Export Application Registry History</source>
        <translation>匯出應用註冊紀錄</translation>
    </message>
    <message>
        <source>There was an error trying to save the Application registry history to %1: %2.</source>
        <translation>嘗試將應用註冊紀錄儲存到 %1 時發生錯誤：%2。</translation>
    </message>
    <message>
        <source>The Application registry history was successfully saved to %1.</source>
        <translation>應用註冊紀錄已成功儲存到 %1。</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>已確認</translation>
    </message>
    <message>
        <source>Watch-only</source>
        <translation>僅觀察</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Application Name</source>
        <translation>應用名稱</translation>
    </message>
    <message>
        <source>Application ID</source>
        <translation>應用 ID</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>標籤</translation>
    </message>
    <message>
        <source>Admin Address</source>
        <translation>管理員位址</translation>
    </message>
    <message>
        <source>Transaction ID</source>
        <translation>交易 ID</translation>
    </message>
</context>
<context>
    <name>ApplicationsRegistry</name>
    <message>
        <source>Form</source>
        <translation>表單</translation>
    </message>
    <message>
        <source>Application Name:</source>
        <translation>應用名稱：</translation>
    </message>
    <message>
        <source>Detect exist</source>
        <translation>檢查是否存在</translation>
    </message>
    <message>
        <source>Developer Type:</source>
        <translation>開發者類型：</translation>
    </message>
    <message>
        <source>Company</source>
        <translation>公司</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>個人</translation>
    </message>
    <message>
        <source>Company Name:</source>
        <translation>公司名稱：</translation>
    </message>
    <message>
        <source>Personal Name:</source>
        <translation>個人名稱：</translation>
    </message>
    <message>
        <source>Official URL:</source>
        <translation>官方網址：</translation>
    </message>
    <message>
        <source>Application Logo URL:</source>
        <translation>應用圖示網址：</translation>
    </message>
    <message>
        <source>Application Cover URL:</source>
        <translation>應用封面網址：</translation>
    </message>
    <message>
        <source>Application Description:</source>
        <translation>應用描述：</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>註冊</translation>
    </message>
    <message>
        <source>registerHelp</source>
        <translation>註冊說明</translation>
    </message>
    <message>
        <source>Maximum %1 characters ,URL start with http://</source>
        <translation>最多 %1 個字元，網址以 http:// 開頭</translation>
    </message>
    <message>
        <source>Maximum %1 characters</source>
        <translation>最多 %1 個字元</translation>
    </message>
    <message>
        <source>the application protocol</source>
        <translation>應用協定</translation>
    </message>
    <message>
        <source>* Application Use Reference:</source>
        <translation>* 應用使用參考：</translation>
    </message>
    <message>
        <source>Application registry</source>
        <translation>應用註冊</translation>
    </message>
    <message>
        <source>Application name existed!</source>
        <translation>應用名稱已存在！</translation>
    </message>
    <message>
        <source>Application name is internal reserved words, not allowed to use</source>
        <translation>應用名稱是內部保留字，不允許使用</translation>
    </message>
    <message>
        <source>Application name input too long</source>
        <translation>輸入的應用名稱過長</translation>
    </message>
    <message>
        <source>Invalid URL</source>
        <translation>無效的網址</translation>
    </message>
    <message>
        <source>Company name is internal reserved words, not allowed to use</source>
        <translation>公司名稱是內部保留字，不允許使用</translation>
    </message>
    <message>
        <source>Personal name is internal reserved words, not allowed to use</source>
        <translation>個人名稱是內部保留字，不允許使用</translation>
    </message>
    <message>
        <source>Company name input too long</source>
        <translation>輸入的公司名稱過長</translation>
    </message>
    <message>
        <source>Personal name input too long</source>
        <translation>輸入的個人名稱過長</translation>
    </message>
    <message>
        <source>Official URL is internal reserved words, not allowed to use</source>
        <translation>官方網址是內部保留字，不允許使用</translation>
    </message>
    <message>
        <source>Official URL input too long</source>
        <translation>輸入的官方網址過長</translation>
    </message>
    <message>
        <source>Application logo URL is internal reserved words, not allowed to use</source>
        <translation>應用圖示網址是內部保留字，不允許使用</translation>
    </message>
    <message>
        <source>Application logo URL input too long</source>
        <translation>輸入的應用圖示網址過長</translation>
    </message>
    <message>
        <source>Application cover URL is internal reserved words, not allowed to use</source>
        <translation>應用封面網址是內部保留字，不允許使用</translation>
    </message>
    <message>
        <source>Application cover URL input too long</source>
        <translation>輸入的應用封面網址過長</translation>
    </message>
    <message>
        <source>Application description input too long</source>
        <translation>輸入的應用描述過長</translation>
    </message>
    <message>
        <source>Application name is available!</source>
        <translation>應用名稱可用！</translation>
    </message>
    <message>
        <source>Wallet unavailable</source>
        <translation>錢包不可用</translation>
    </message>
    <message>
        <source>Application register success!</source>
        <translation>應用註冊成功！</translation>
    </message>
    <message>
        <source>Application ID existed!</source>
        <translation>應用 ID 已存在！</translation>
    </message>
    <message>
        <source>Peer-to-peer functionality missing or disabled!</source>
        <translation>點對點功能缺失或已停用！</translation>
    </message>
    <message>
        <source>Invalid cancelled vesk amount</source>
        <translation>無效的銷毀 vesk 金額</translation>
    </message>
    <message>
        <source>Insufficient vesk funds,register applications need to consume %1</source>
        <translation>vesk 餘額不足，註冊應用需要消耗 %1</translation>
    </message>
    <message>
        <source>Register applications need to consume %1 %2, are you sure to register?</source>
        <translation>註冊應用需要消耗 %1 %2，確定要註冊嗎？</translation>
    </message>
    <message>
        <source>The registration now burns %1 %2 instead of the amount confirmed; nothing was sent, please register again.</source>
        <translation>現在註冊需銷毀 %1 %2，而非已確認的金額；未傳送任何內容，請重新註冊。</translation>
    </message>
    <message>
        <source>Insufficient vesk funds, this transaction requires a transaction fee of at least %1!</source>
        <translation>vesk 餘額不足，此交易需要至少 %1 的交易手續費！</translation>
    </message>
    <message>
        <source>Get admin address failed!</source>
        <translation>取得管理員位址失敗！</translation>
    </message>
    <message>
        <source>Register application failed, please check your wallet and try again later!</source>
        <translation>註冊應用失敗，請檢查您的錢包並稍後重試！</translation>
    </message>
    <message>
        <source>Invalid URL: a URL starts with http:// or https:// and has more after it</source>
        <translation>無效的 URL：URL 以 http:// 或 https:// 開頭，且其後還有內容</translation>
    </message>
    <message>
        <source>Insufficient funds: registering an application burns %1, and about %2 more pays its fee (%3 in all)</source>
        <translation>餘額不足：註冊應用需要消耗 %1，另需約 %2 作為手續費（共 %3）</translation>
    </message>
</context>
<context>
    <name>AskPassphraseDialog</name>
    <message>
        <source>Wallet encryption failed: %1. Your wallet was not encrypted.</source>
        <translation>錢包加密失敗：%1。您的錢包未被加密。</translation>
    </message>
    <message>
        <source>Wallet encrypted, its keys not yet cleared</source>
        <translation>錢包已加密，但其金鑰尚未清除</translation>
    </message>
    <message>
        <source>Passphrase Dialog</source>
        <translation>密碼對話方塊</translation>
    </message>
    <message>
        <source>Enter passphrase</source>
        <translation>輸入密碼</translation>
    </message>
    <message>
        <source>New passphrase</source>
        <translation>新密碼</translation>
    </message>
    <message>
        <source>Repeat new passphrase</source>
        <translation>重複新密碼</translation>
    </message>
    <message>
        <source>Serves to disable the trivial sendmoney when OS account compromised. Provides no real security.</source>
        <translation>用於在作業系統帳戶被盜用時禁止簡單的轉帳。不提供真正的安全保護。</translation>
    </message>
    <message>
        <source>Only for mixing via Quelmix</source>
        <translation>僅用於 Quelmix 混幣</translation>
    </message>
    <message>
        <source>Warning: The Caps Lock key is on!</source>
        <translation>警告：大寫鎖定鍵已開啟！</translation>
    </message>
    <message>
        <source>Enter the new passphrase to the wallet.&lt;br/&gt;Suggest use a passphrase of &lt;b&gt;ten or more random characters&lt;/b&gt;, or &lt;b&gt;eight or more words&lt;/b&gt;.</source>
        <translation>輸入錢包的新密碼。&lt;br/&gt;建議使用&lt;b&gt;十個或更多隨機字元&lt;/b&gt;，或&lt;b&gt;八個或更多單字&lt;/b&gt;作為密碼。</translation>
    </message>
    <message>
        <source>Encrypt wallet</source>
        <translation>加密錢包</translation>
    </message>
    <message>
        <source>This operation needs your wallet passphrase to unlock the wallet.</source>
        <translation>此操作需要您的錢包密碼來解鎖錢包。</translation>
    </message>
    <message>
        <source>Unlock wallet</source>
        <translation>解鎖錢包</translation>
    </message>
    <message>
        <source>Enter the old passphrase and new passphrase to the wallet.</source>
        <translation>輸入錢包的舊密碼和新密碼。</translation>
    </message>
    <message>
        <source>Change passphrase</source>
        <translation>變更密碼</translation>
    </message>
    <message>
        <source>This operation needs your wallet passphrase to decrypt the wallet.</source>
        <translation>此操作需要您的錢包密碼來解密錢包。</translation>
    </message>
    <message>
        <source>Decrypt wallet</source>
        <translation>解密錢包</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Encrypting the wallet, this may take a few minutes to complete, please be patient.</source>
        <translation>正在加密錢包，這可能需要幾分鐘才能完成，請耐心等待。</translation>
    </message>
    <message>
        <source>The passphrase entered for the wallet decryption was incorrect.</source>
        <translation>為解密錢包輸入的密碼不正確。</translation>
    </message>
    <message>
        <source>Confirm wallet encryption</source>
        <translation>確認加密錢包</translation>
    </message>
    <message>
        <source>Warning: If you encrypt your wallet and lose your passphrase, you will &lt;b&gt;LOSE ALL OF YOUR VESK&lt;/b&gt;!</source>
        <translation>警告：如果您加密了錢包但丟失了密碼，您將&lt;b&gt;失去所有的 VESK&lt;/b&gt;！</translation>
    </message>
    <message>
        <source>Are you sure you wish to encrypt your wallet?</source>
        <translation>您確定要加密您的錢包嗎？</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>Wallet encryption failed</source>
        <translation>錢包加密失敗</translation>
    </message>
    <message>
        <source>The supplied passphrases do not match.</source>
        <translation>輸入的密碼不一致。</translation>
    </message>
    <message>
        <source>Wallet encrypted</source>
        <translation>錢包已加密</translation>
    </message>
    <message>
        <source>Wallet passphrase was successfully changed.</source>
        <translation>錢包密碼已成功變更。</translation>
    </message>
    <message>
        <source>Wallet decryption failed</source>
        <translation>錢包解密失敗</translation>
    </message>
    <message>
        <source>Wallet decryption is not supported.</source>
        <translation>不支援解密錢包。</translation>
    </message>
    <message>
        <source>Wallet unlock failed</source>
        <translation>錢包解鎖失敗</translation>
    </message>
    <message>
        <source>Vesk Core will close now to finish the encryption process. Remember that encrypting your wallet cannot fully protect your vesks from being stolen by malware infecting your computer.</source>
        <translation>Vesk Core 現在將關閉以完成加密過程。請記住，加密錢包並不能完全防止您的 vesk 被感染您電腦的惡意軟體竊取。</translation>
    </message>
    <message>
        <source>IMPORTANT: Any previous backups you have made of your wallet file should be replaced with the newly generated, encrypted wallet file. For security reasons, previous backups of the unencrypted wallet file will become useless as soon as you start using the new, encrypted wallet.</source>
        <translation>重要：您以前製作的所有錢包檔案備份都應替換為新產生的加密錢包檔案。出於安全原因，一旦您開始使用新的加密錢包，以前未加密錢包檔案的備份將失去作用。</translation>
    </message>
    <message>
        <source>Wallet encryption failed due to an internal error. Your wallet was not encrypted.</source>
        <translation>由於內部錯誤，錢包加密失敗。您的錢包未被加密。</translation>
    </message>
</context>
<context>
    <name>AssetTxSend</name>
    <message>
        <source>Insufficient vesk funds, this transaction requires a transaction fee of at least %1!</source>
        <translation>vesk 餘額不足，此交易需要至少 %1 的交易手續費！</translation>
    </message>
</context>
<context>
    <name>AssetsDistribute</name>
    <message>
        <source>month(s)</source>
        <translation>個月</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>表單</translation>
    </message>
    <message>
        <source>Distribute Type:</source>
        <translation>分發類型：</translation>
    </message>
    <message>
        <source>First Distribute</source>
        <translation>首次分發</translation>
    </message>
    <message>
        <source>Additional distribution</source>
        <translation>追加分發</translation>
    </message>
    <message>
        <source>Asset Name:</source>
        <translation>資產名稱：</translation>
    </message>
    <message>
        <source>Detect Exist</source>
        <translation>檢查是否存在</translation>
    </message>
    <message>
        <source>Assets For Short:</source>
        <translation>資產簡稱：</translation>
    </message>
    <message>
        <source>Assets Unit:</source>
        <translation>資產單位：</translation>
    </message>
    <message>
        <source>Total Assets:</source>
        <translation>資產總量：</translation>
    </message>
    <message>
        <source>First Distribute Count:</source>
        <translation>首次分發數量：</translation>
    </message>
    <message>
        <source>Decimal:</source>
        <translation>小數位數：</translation>
    </message>
    <message>
        <source>Assets Description:</source>
        <translation>資產描述：</translation>
    </message>
    <message>
        <source>Comments:</source>
        <translation>備註：</translation>
    </message>
    <message>
        <source>Destroyed</source>
        <translation>可銷毀</translation>
    </message>
    <message>
        <source>Distribute Candy</source>
        <translation>分發糖果</translation>
    </message>
    <message>
        <source>Candy Expire Time:</source>
        <translation>糖果過期時間：</translation>
    </message>
    <message>
        <source>Asset Candy Ratio:</source>
        <translation>資產糖果比例：</translation>
    </message>
    <message>
        <source>Assets Total 1‰ </source>
        <translation>資產總量 1‰ </translation>
    </message>
    <message>
        <source>Assets Total 10%</source>
        <translation>資產總量 10%</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>文字標籤</translation>
    </message>
    <message>
        <source>Distribute</source>
        <translation>分發</translation>
    </message>
    <message>
        <source>Assets distribute</source>
        <translation>資產分發</translation>
    </message>
    <message>
        <source>For example: Gold, Maximum %1 characters</source>
        <translation>例如：黃金，最多 %1 個字元</translation>
    </message>
    <message>
        <source>Maximum %1 characters </source>
        <translation>最多 %1 個字元 </translation>
    </message>
    <message>
        <source>For example: gram, the maximum %1 characters</source>
        <translation>例如：克，最多 %1 個字元</translation>
    </message>
    <message>
        <source>Between %1 ~ %2</source>
        <translation>介於 %1 ~ %2 之間</translation>
    </message>
    <message>
        <source>Can not exceed the total assets</source>
        <translation>不能超過資產總量</translation>
    </message>
    <message>
        <source>Decimals %1 to %2, for example: 8 represent negative 8 times 10</source>
        <translation>小數位數 %1 到 %2，例如：8 表示 10 的負 8 次方</translation>
    </message>
    <message>
        <source>Maximum %1 characters</source>
        <translation>最多 %1 個字元</translation>
    </message>
    <message>
        <source>The minimum %1 month, the maximum %2 months</source>
        <translation>最少 %1 個月，最多 %2 個月</translation>
    </message>
    <message>
        <source>Add Total Assets:</source>
        <translation>追加資產總量：</translation>
    </message>
    <message>
        <source>Asset name is internal reserved words, not allowed to use</source>
        <translation>資產名稱是內部保留字，不允許使用</translation>
    </message>
    <message>
        <source>Asset name input too long</source>
        <translation>輸入的資產名稱過長</translation>
    </message>
    <message>
        <source>Assets name existed!</source>
        <translation>資產名稱已存在！</translation>
    </message>
    <message>
        <source>Assets name is available.</source>
        <translation>資產名稱可用。</translation>
    </message>
    <message>
        <source>Amount out of range</source>
        <translation>金額超出範圍</translation>
    </message>
    <message>
        <source>The input amount is not matched decimal</source>
        <translation>輸入的金額與小數位數不符</translation>
    </message>
    <message>
        <source>Total amount of decimal no more than 19</source>
        <translation>總量與小數位數的位數之和不得超過 19</translation>
    </message>
    <message>
        <source>Wallet unavailable</source>
        <translation>錢包不可用</translation>
    </message>
    <message>
        <source>Assets distribute success!</source>
        <translation>資產分發成功！</translation>
    </message>
    <message>
        <source>Add assets distribute success!</source>
        <translation>追加資產分發成功！</translation>
    </message>
    <message>
        <source>Existent asset name</source>
        <translation>資產名稱已存在</translation>
    </message>
    <message>
        <source>Asset short name is internal reserved words, not allowed to use</source>
        <translation>資產簡稱是內部保留字，不允許使用</translation>
    </message>
    <message>
        <source>Asset abbreviation input too long</source>
        <translation>輸入的資產簡稱過長</translation>
    </message>
    <message>
        <source>Existent asset short name</source>
        <translation>資產簡稱已存在</translation>
    </message>
    <message>
        <source>Asset description input too long</source>
        <translation>輸入的資產描述過長</translation>
    </message>
    <message>
        <source>Asset unit is internal reserved words, not allowed to use</source>
        <translation>資產單位是內部保留字，不允許使用</translation>
    </message>
    <message>
        <source>Asset units input too long</source>
        <translation>輸入的資產單位過長</translation>
    </message>
    <message>
        <source>Invalid asset total amount</source>
        <translation>無效的資產總量</translation>
    </message>
    <message>
        <source>Invalid first issue amount</source>
        <translation>無效的首次發行數量</translation>
    </message>
    <message>
        <source>First issue amount exceed total amount</source>
        <translation>首次發行數量超過總量</translation>
    </message>
    <message>
        <source>Invalid asset decimals</source>
        <translation>無效的資產小數位數</translation>
    </message>
    <message>
        <source>Invalid candy amount</source>
        <translation>無效的糖果數量</translation>
    </message>
    <message>
        <source>Candy amount exceed first issue amount</source>
        <translation>糖果數量超過首次發行數量</translation>
    </message>
    <message>
        <source>Invalid candy expired (min: %1, max: %2)</source>
        <translation>無效的糖果過期時間（最小：%1，最大：%2）</translation>
    </message>
    <message>
        <source>Invalid first actual amount (min: 100)</source>
        <translation>無效的首次實際數量（最小：100）</translation>
    </message>
    <message>
        <source>Remark input too long</source>
        <translation>輸入的備註過長</translation>
    </message>
    <message>
        <source>Existent asset</source>
        <translation>資產已存在</translation>
    </message>
    <message>
        <source>Peer-to-peer functionality missing or disabled</source>
        <translation>點對點功能缺失或已停用</translation>
    </message>
    <message>
        <source>Invalid cancelled vesk amount</source>
        <translation>無效的銷毀 vesk 金額</translation>
    </message>
    <message>
        <source>Insufficient vesk funds,distribute the assets need to consume %1</source>
        <translation>vesk 餘額不足，分發資產需要消耗 %1</translation>
    </message>
    <message>
        <source>Put candy max %1 times, current can put %2 times. </source>
        <translation>最多可發放糖果 %1 次，目前還可發放 %2 次。</translation>
    </message>
    <message>
        <source>Distribute assets need to consume %1 %2, are you sure to distribute?</source>
        <translation>分發資產需要消耗 %1 %2，確定要分發嗎？</translation>
    </message>
    <message>
        <source>The burn amount changed while you were asked: please distribute again.</source>
        <translation>詢問期間銷毀金額已變化：請重新分發。</translation>
    </message>
    <message>
        <source>Issue asset failed, please check your wallet and try again later!</source>
        <translation>發行資產失敗，請檢查您的錢包並稍後重試！</translation>
    </message>
    <message>
        <source>Current can add:%1</source>
        <translation>目前可追加：%1</translation>
    </message>
    <message>
        <source>Please select asset name</source>
        <translation>請選擇資產名稱</translation>
    </message>
    <message>
        <source>Invalid asset name</source>
        <translation>無效的資產名稱</translation>
    </message>
    <message>
        <source>Non-existent asset id</source>
        <translation>不存在的資產 ID</translation>
    </message>
    <message>
        <source>You are not the admin</source>
        <translation>您不是管理員</translation>
    </message>
    <message>
        <source>The total amount of add assets cannot be 0</source>
        <translation>追加資產的總量不能為 0</translation>
    </message>
    <message>
        <source>Cannot read the amounts added to the asset</source>
        <translation>無法讀取追加到該資產的數量</translation>
    </message>
    <message>
        <source>All the assets have been distributed, and they should not be added</source>
        <translation>所有資產均已分發，不應再追加</translation>
    </message>
    <message>
        <source>Current Available: %1, asset can not be added</source>
        <translation>目前可用：%1，無法追加資產</translation>
    </message>
    <message>
        <source>Insufficient vesk funds,add distribute the assets need to consume %1</source>
        <translation>vesk 餘額不足，追加分發資產需要消耗 %1</translation>
    </message>
    <message>
        <source>Please transfer at least 0.01 %1 to address(%2).</source>
        <translation>請向位址（%2）轉帳至少 0.01 %1。</translation>
    </message>
    <message>
        <source>you are going to add:%1,are you sure you wish to add distribute?</source>
        <translation>您將追加：%1，確定要追加分發嗎？</translation>
    </message>
    <message>
        <source>Add-issue asset failed, please check your wallet and try again later!</source>
        <translation>追加發行資產失敗，請檢查您的錢包並稍後重試！</translation>
    </message>
    <message>
        <source>Invalid amount</source>
        <translation>金額無效</translation>
    </message>
    <message>
        <source>The amount has more decimal places than the asset&apos;s %1</source>
        <translation>金額的小數位數超過了該資產的 %1 位</translation>
    </message>
</context>
<context>
    <name>AssetsDistributeRecordModel</name>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Assets name</source>
        <translation>資產名稱</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>類型</translation>
    </message>
    <message>
        <source>Address / Label</source>
        <translation>位址 / 標籤</translation>
    </message>
    <message>
        <source>Date and time that the assets was distributed.</source>
        <translation>資產分發的日期和時間。</translation>
    </message>
    <message>
        <source>Assets name of distribute.</source>
        <translation>分發的資產名稱。</translation>
    </message>
    <message>
        <source>Type of assets distribute.</source>
        <translation>資產分發的類型。</translation>
    </message>
    <message>
        <source>User-defined intent/purpose of the assets distribute.</source>
        <translation>使用者定義的資產分發意圖/目的。</translation>
    </message>
    <message>
        <source>Amount removed from or added to balance.</source>
        <translation>從餘額中扣除或增加的金額。</translation>
    </message>
</context>
<context>
    <name>AssetsDistributeRecordView</name>
    <message>
        <source>Enter assets name to search</source>
        <translation>輸入資產名稱進行搜尋</translation>
    </message>
    <message>
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>First Distribute</source>
        <translation>首次分發</translation>
    </message>
    <message>
        <source>Add Distribute</source>
        <translation>追加分發</translation>
    </message>
    <message>
        <source>Enter address or label to search</source>
        <translation>輸入位址或標籤進行搜尋</translation>
    </message>
    <message>
        <source>Copy asset ID</source>
        <translation>複製資產 ID</translation>
    </message>
    <message>
        <source>Export Assets Distribute History</source>
        <translation>匯出資產分發紀錄</translation>
    </message>
    <message>
        <source>There was an error trying to save the assets distribute history to %1: %2.</source>
        <translation>嘗試將資產分發紀錄儲存到 %1 時發生錯誤：%2。</translation>
    </message>
    <message>
        <source>The assets distribute history was successfully saved to %1.</source>
        <translation>資產分發紀錄已成功儲存到 %1。</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>已確認</translation>
    </message>
    <message>
        <source>Watch-only</source>
        <translation>僅觀察</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Asset Name</source>
        <translation>資產名稱</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>類型</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>標籤</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>位址</translation>
    </message>
    <message>
        <source>Transaction ID</source>
        <translation>交易 ID</translation>
    </message>
</context>
<context>
    <name>AssetsPage</name>
    <message>
        <source>Form</source>
        <translation>表單</translation>
    </message>
    <message>
        <source>Distribute</source>
        <translation>分發</translation>
    </message>
    <message>
        <source>Distribute Record</source>
        <translation>分發紀錄</translation>
    </message>
</context>
<context>
    <name>BanTableModel</name>
    <message>
        <source>IP/Netmask</source>
        <translation>IP/子網路遮罩</translation>
    </message>
    <message>
        <source>Banned Until</source>
        <translation>封鎖至</translation>
    </message>
</context>
<context>
    <name>CandyPage</name>
    <message>
        <source>Form</source>
        <translation>表單</translation>
    </message>
    <message>
        <source>Put Candy</source>
        <translation>發放糖果</translation>
    </message>
    <message>
        <source>Assets</source>
        <translation>資產</translation>
    </message>
    <message>
        <source>Candy expire time:</source>
        <translation>糖果過期時間：</translation>
    </message>
    <message>
        <source>Asset candy ratio:</source>
        <translation>資產糖果比例：</translation>
    </message>
    <message>
        <source>Assets Total 1‰ </source>
        <translation>資產總量 1‰ </translation>
    </message>
    <message>
        <source>Assets Total 10%</source>
        <translation>資產總量 10%</translation>
    </message>
    <message>
        <source>Comment:</source>
        <translation>備註：</translation>
    </message>
    <message>
        <source>25000</source>
        <translation>25000</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Get Candy</source>
        <translation>領取糖果</translation>
    </message>
    <message>
        <source>Release time</source>
        <translation>發放時間</translation>
    </message>
    <message>
        <source>Assets name</source>
        <translation>資產名稱</translation>
    </message>
    <message>
        <source>Total candies</source>
        <translation>糖果總量</translation>
    </message>
    <message>
        <source>Expire time</source>
        <translation>過期時間</translation>
    </message>
    <message>
        <source>Operate</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>First</source>
        <translation>首頁</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>上一頁</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一頁</translation>
    </message>
    <message>
        <source>Last</source>
        <translation>末頁</translation>
    </message>
    <message>
        <source>Total 1</source>
        <translation>共 1 頁</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>跳轉</translation>
    </message>
    <message>
        <source>Get History</source>
        <translation>領取紀錄</translation>
    </message>
    <message>
        <source>Get candy need wait about %1 minutes</source>
        <translation>領取糖果需要等待約 %1 分鐘</translation>
    </message>
    <message>
        <source>Get candy need wait about %1 hours</source>
        <translation>領取糖果需要等待約 %1 小時</translation>
    </message>
    <message>
        <source>Get candy need wait about %1 hours %2 minutes</source>
        <translation>領取糖果需要等待約 %1 小時 %2 分鐘</translation>
    </message>
    <message>
        <source>The minimum %1 month, the maximum %2 months</source>
        <translation>最少 %1 個月，最多 %2 個月</translation>
    </message>
    <message>
        <source>Getting candy, please wait.</source>
        <translation>正在領取糖果，請稍候。</translation>
    </message>
    <message>
        <source>Please select asset name</source>
        <translation>請選擇資產名稱</translation>
    </message>
    <message>
        <source>Invalid asset name</source>
        <translation>無效的資產名稱</translation>
    </message>
    <message>
        <source>Invalid candy expired (min: %1, max: %2)</source>
        <translation>無效的糖果過期時間（最小：%1，最大：%2）</translation>
    </message>
    <message>
        <source>Send candy failed</source>
        <translation>傳送糖果失敗</translation>
    </message>
    <message>
        <source>Remark maximum 500 character.</source>
        <translation>備註最多 500 個字元。</translation>
    </message>
    <message>
        <source>Put Candy success!</source>
        <translation>發放糖果成功！</translation>
    </message>
    <message>
        <source>Put candy times used up</source>
        <translation>發放糖果次數已用完</translation>
    </message>
    <message>
        <source>Non-existent asset id</source>
        <translation>不存在的資產 ID</translation>
    </message>
    <message>
        <source>You are not the admin</source>
        <translation>您不是管理員</translation>
    </message>
    <message>
        <source>Amount out of range</source>
        <translation>金額超出範圍</translation>
    </message>
    <message>
        <source>Invalid amount</source>
        <translation>無效的金額</translation>
    </message>
    <message>
        <source>Invalid asset candy amount</source>
        <translation>無效的資產糖果數量</translation>
    </message>
    <message>
        <source>Invalid remarks</source>
        <translation>無效的備註</translation>
    </message>
    <message>
        <source>Peer-to-peer functionality missing or disabled.</source>
        <translation>點對點功能缺失或已停用。</translation>
    </message>
    <message>
        <source>Insufficient vesk funds</source>
        <translation>vesk 餘額不足</translation>
    </message>
    <message>
        <source>All distribute assets have been used, can not put candy</source>
        <translation>所有分發的資產均已使用，無法發放糖果</translation>
    </message>
    <message>
        <source>You are going put candy: %1, current available assets: %2, can not put candy</source>
        <translation>您將發放糖果：%1，目前可用資產：%2，無法發放糖果</translation>
    </message>
    <message>
        <source>Put candy max %1 times, current can put %2 times. Current distribute assets: %3, you are going put candy: %4, are you sure you wish to put candy?</source>
        <translation>最多可發放糖果 %1 次，目前還可發放 %2 次。目前分發的資產：%3，您將發放糖果：%4，確定要發放糖果嗎？</translation>
    </message>
    <message>
        <source>Put candy failed, please check your wallet and try again later!</source>
        <translation>發放糖果失敗，請檢查您的錢包並稍後重試！</translation>
    </message>
    <message>
        <source>Total %1</source>
        <translation>共 %1 頁</translation>
    </message>
    <message>
        <source>Get</source>
        <translation>領取</translation>
    </message>
    <message>
        <source>A candy claim is still running: wait for its end before the next.</source>
        <translation>一次糖果領取仍在進行中：請等它結束後再領取下一次。</translation>
    </message>
    <message>
        <source>Peer-to-peer functionality missing or disabled</source>
        <translation>點對點功能缺失或已停用</translation>
    </message>
    <message>
        <source>Invalid candy amount</source>
        <translation>無效的糖果數量</translation>
    </message>
    <message>
        <source>Get candy transaction height fail</source>
        <translation>取得糖果交易高度失敗</translation>
    </message>
    <message>
        <source>Candy expired</source>
        <translation>糖果已過期</translation>
    </message>
    <message>
        <source>get all address vesk amount failed</source>
        <translation>取得所有位址的 vesk 金額失敗</translation>
    </message>
    <message>
        <source>get total vesk amount failed</source>
        <translation>取得 vesk 總金額失敗</translation>
    </message>
    <message>
        <source>Send candy transaction successfully</source>
        <translation>糖果交易傳送成功</translation>
    </message>
    <message numerus="yes">
        <source>%n month(s)</source>
        <translation>
            <numerusform>%n 個月</numerusform>
        </translation>
    </message>
    <message>
        <source>month(s)</source>
        <translation>個月</translation>
    </message>
    <message>
        <source>Still collecting the candy this wallet can claim: the list shows here once it is complete.</source>
        <translation>仍在收集此錢包可領取的糖果：收集完成後清單將顯示在這裡。</translation>
    </message>
    <message>
        <source>No candy to claim: none released is open to this wallet&apos;s addresses.</source>
        <translation>沒有可領取的糖果：已發放的糖果中沒有此錢包地址可領取的。</translation>
    </message>
</context>
<context>
    <name>CandyTableModel</name>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Assets name</source>
        <translation>資產名稱</translation>
    </message>
    <message>
        <source>Address / Label</source>
        <translation>位址 / 標籤</translation>
    </message>
    <message>
        <source>Assets amount</source>
        <translation>資產數量</translation>
    </message>
    <message>
        <source>Date and time that the candy was received.</source>
        <translation>收到糖果的日期和時間。</translation>
    </message>
    <message>
        <source>The Assets name of the candy.</source>
        <translation>糖果的資產名稱。</translation>
    </message>
    <message>
        <source>User-defined intent/purpose of the candy receive.</source>
        <translation>使用者定義的糖果接收意圖/目的。</translation>
    </message>
    <message>
        <source>Amount removed from or added to balance.</source>
        <translation>從餘額中扣除或增加的金額。</translation>
    </message>
</context>
<context>
    <name>CandyView</name>
    <message>
        <source>Enter assets name to search</source>
        <translation>輸入資產名稱進行搜尋</translation>
    </message>
    <message>
        <source>Enter address or label to search</source>
        <translation>輸入位址或標籤進行搜尋</translation>
    </message>
    <message>
        <source>Export Get Candy History</source>
        <translation>匯出糖果領取紀錄</translation>
    </message>
    <message>
        <source>There was an error trying to save the get candy history to %1: %2.</source>
        <translation>嘗試將糖果領取紀錄儲存到 %1 時發生錯誤：%2。</translation>
    </message>
    <message>
        <source>The get candy history was successfully saved to %1.</source>
        <translation>糖果領取紀錄已成功儲存到 %1。</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>已確認</translation>
    </message>
    <message>
        <source>Watch-only</source>
        <translation>僅觀察</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Asset Name</source>
        <translation>資產名稱</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>標籤</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>位址</translation>
    </message>
    <message>
        <source>Transaction ID</source>
        <translation>交易 ID</translation>
    </message>
</context>
<context>
    <name>ClientModel</name>
    <message>
        <source>Total: %1 (QX compatible: %2 / Enabled: %3)</source>
        <translation>總計：%1（相容 QX：%2 / 已啟用：%3）</translation>
    </message>
    <message>
        <source>Network Alert</source>
        <translation>網路警報</translation>
    </message>
</context>
<context>
    <name>CoinControlDialog</name>
    <message>
        <source>Coin Selection</source>
        <translation>選擇幣</translation>
    </message>
    <message>
        <source>Quantity:</source>
        <translation>數量：</translation>
    </message>
    <message>
        <source>Bytes:</source>
        <translation>位元組數：</translation>
    </message>
    <message>
        <source>Amount:</source>
        <translation>金額：</translation>
    </message>
    <message>
        <source>Dust:</source>
        <translation>粉塵：</translation>
    </message>
    <message>
        <source>Fee:</source>
        <translation>手續費：</translation>
    </message>
    <message>
        <source>After Fee:</source>
        <translation>扣除手續費後：</translation>
    </message>
    <message>
        <source>Change:</source>
        <translation>找零：</translation>
    </message>
    <message>
        <source>(un)select all</source>
        <translation>全選/全不選</translation>
    </message>
    <message>
        <source>toggle freeze state</source>
        <translation>切換凍結狀態</translation>
    </message>
    <message>
        <source>Tree mode</source>
        <translation>樹狀模式</translation>
    </message>
    <message>
        <source>List mode</source>
        <translation>列表模式</translation>
    </message>
    <message>
        <source>(1 frozen)</source>
        <translation>（1 個已凍結）</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>金額</translation>
    </message>
    <message>
        <source>Received with label</source>
        <translation>收款標籤</translation>
    </message>
    <message>
        <source>Received with address</source>
        <translation>收款位址</translation>
    </message>
    <message>
        <source>QX Rounds</source>
        <translation>QX 輪數</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Confirmations</source>
        <translation>確認數</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>已確認</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>複製位址</translation>
    </message>
    <message>
        <source>Copy label</source>
        <translation>複製標籤</translation>
    </message>
    <message>
        <source>Copy amount</source>
        <translation>複製金額</translation>
    </message>
    <message>
        <source>Copy transaction ID</source>
        <translation>複製交易 ID</translation>
    </message>
    <message>
        <source>Freeze unspent</source>
        <translation>凍結未花費輸出</translation>
    </message>
    <message>
        <source>Unfreeze unspent</source>
        <translation>解凍未花費輸出</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>（無標籤）</translation>
    </message>
    <message>
        <source>change from %1 (%2)</source>
        <translation>來自 %1 的找零 (%2)</translation>
    </message>
    <message>
        <source>(change)</source>
        <translation>（找零）</translation>
    </message>
    <message>
        <source>n/a</source>
        <translation>不適用</translation>
    </message>
    <message>
        <source>Non-anonymized input selected. &lt;b&gt;Quelmix will be disabled.&lt;/b&gt;&lt;br&gt;&lt;br&gt;If you still want to use Quelmix, please deselect all non-nonymized inputs first and then check Quelmix checkbox again.</source>
        <translation>已選擇未匿名化的輸入。&lt;b&gt;Quelmix 將被停用。&lt;/b&gt;&lt;br&gt;&lt;br&gt;如果您仍想使用 Quelmix，請先取消選擇所有未匿名化的輸入，然後再次勾選 Quelmix 核取方塊。</translation>
    </message>
    <message>
        <source>Please switch to &quot;List mode&quot; to use this function.</source>
        <translation>請切換到「列表模式」以使用此功能。</translation>
    </message>
    <message>
        <source>(%1 frozen)</source>
        <translation>（%1 個已凍結）</translation>
    </message>
    <message>
        <source>Copy quantity</source>
        <translation>複製數量</translation>
    </message>
    <message>
        <source>Copy fee</source>
        <translation>複製手續費</translation>
    </message>
    <message>
        <source>Copy after fee</source>
        <translation>複製扣除手續費後金額</translation>
    </message>
    <message>
        <source>Copy bytes</source>
        <translation>複製位元組數</translation>
    </message>
    <message>
        <source>Copy dust</source>
        <translation>複製粉塵</translation>
    </message>
    <message>
        <source>Copy change</source>
        <translation>複製找零</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>no</source>
        <translation>否</translation>
    </message>
    <message>
        <source>This label turns red if any recipient receives an amount smaller than the current dust threshold.</source>
        <translation>如果任何收款人收到的金額低於目前的粉塵門檻，此標籤將變為紅色。</translation>
    </message>
    <message>
        <source>Can vary +/- %1 zell(s) per input.</source>
        <translation>每個輸入可能浮動 +/- %1 zell。</translation>
    </message>
</context>
<context>
    <name>CSVModelWriter</name>
    <message>
        <source>the folder %1 does not exist</source>
        <translation>資料夾 %1 不存在</translation>
    </message>
</context>
<context>
    <name>EditAddressDialog</name>
    <message>
        <source>Edit Address</source>
        <translation>編輯位址</translation>
    </message>
    <message>
        <source>&amp;Label</source>
        <translation>標籤(&amp;L)</translation>
    </message>
    <message>
        <source>The label associated with this address list entry</source>
        <translation>與此位址列表項目關聯的標籤</translation>
    </message>
    <message>
        <source>&amp;Address</source>
        <translation>位址(&amp;A)</translation>
    </message>
    <message>
        <source>The address associated with this address list entry. This can only be modified for sending addresses.</source>
        <translation>與此位址列表項目關聯的位址。只有付款位址可以修改。</translation>
    </message>
    <message>
        <source>New receiving address</source>
        <translation>新增收款位址</translation>
    </message>
    <message>
        <source>New sending address</source>
        <translation>新增付款位址</translation>
    </message>
    <message>
        <source>Edit receiving address</source>
        <translation>編輯收款位址</translation>
    </message>
    <message>
        <source>Edit sending address</source>
        <translation>編輯付款位址</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>The entered address &quot;%1&quot; is not a valid Vesk address.</source>
        <translation>輸入的位址「%1」不是有效的 Vesk 位址。</translation>
    </message>
    <message>
        <source>The entered address &quot;%1&quot; is already in the address book.</source>
        <translation>輸入的位址「%1」已在位址簿中。</translation>
    </message>
    <message>
        <source>Could not unlock wallet.</source>
        <translation>無法解鎖錢包。</translation>
    </message>
    <message>
        <source>New key generation failed.</source>
        <translation>新金鑰產生失敗。</translation>
    </message>
</context>
<context>
    <name>FreespaceChecker</name>
    <message>
        <source>A new data directory will be created.</source>
        <translation>將建立新的資料目錄。</translation>
    </message>
    <message>
        <source>name</source>
        <translation>名稱</translation>
    </message>
    <message>
        <source>Directory already exists. Add %1 if you intend to create a new directory here.</source>
        <translation>目錄已存在。如果您打算在此建立新目錄，請新增 %1。</translation>
    </message>
    <message>
        <source>Path already exists, and is not a directory.</source>
        <translation>路徑已存在，且不是目錄。</translation>
    </message>
    <message>
        <source>Cannot create data directory here.</source>
        <translation>無法在此建立資料目錄。</translation>
    </message>
</context>
<context>
    <name>GUIUtil</name>
    <message>
        <source>Cannot open the file</source>
        <translation>無法開啟檔案</translation>
    </message>
    <message>
        <source>Cannot open the folder</source>
        <translation>無法開啟資料夾</translation>
    </message>
    <message>
        <source>The file does not exist:</source>
        <translation>檔案不存在：</translation>
    </message>
    <message>
        <source>The folder does not exist:</source>
        <translation>資料夾不存在：</translation>
    </message>
    <message>
        <source>No program on this desktop opens it.</source>
        <translation>此桌面上沒有能開啟它的程式。</translation>
    </message>
    <message>
        <source>You can open it by hand from its path:</source>
        <translation>您可以依下面的路徑手動開啟它：</translation>
    </message>
    <message>
        <source>Synchronizing block data</source>
        <translation>正在同步區塊資料</translation>
    </message>
    <message>
        <source>The node has not yet received the masternode list from its peers; payments wait until it has.</source>
        <translation>節點尚未從對等節點收到主節點列表；付款將等到收到之後。</translation>
    </message>
    <message>
        <source>A regtest node without masternode peers moves on with the console command &quot;mnsync next&quot; (once per stage).</source>
        <translation>沒有主節點對等節點的回歸測試網節點可用主控台指令「mnsync next」繼續（每個階段一次）。</translation>
    </message>
    <message>
        <source>The chain is at block %1: assets and applications can be registered from block %2 on, once the node has synced that far.</source>
        <translation>鏈目前位於區塊 %1：節點同步到區塊 %2 之後，即可註冊資產和應用。</translation>
    </message>
    <message>
        <source>the folder %1 does not exist</source>
        <translation>資料夾 %1 不存在</translation>
    </message>
    <message>
        <source>The transaction cannot be made yet.</source>
        <translation>暫時無法建立該交易。</translation>
    </message>
    <message>
        <source>%1 of the asset&apos;s balance waits for a block: the unconfirmed transactions paying it are at the pool&apos;s chain limit.</source>
        <translation>資產餘額中有 %1 正在等待區塊：支付它的未確認交易已達到交易池的鏈長上限。</translation>
    </message>
    <message>
        <source>%1 of the balance waits for a block: the unconfirmed transactions paying it are at the pool&apos;s chain limit.</source>
        <translation>餘額中有 %1 正在等待區塊：支付它的未確認交易已達到交易池的鏈長上限。</translation>
    </message>
    <message>
        <source>Try again once the next block has taken them in.</source>
        <translation>請在下一個區塊收錄它們之後再試。</translation>
    </message>
</context>
<context>
    <name>GetCandyWorker</name>
    <message>
        <source>Get candy failed, please check your wallet and try again later!</source>
        <translation>領取糖果失敗，請檢查您的錢包並稍後重試！</translation>
    </message>
    <message>
        <source>Failed to get the number of candy already received</source>
        <translation>取得已領取的糖果數量失敗</translation>
    </message>
    <message>
        <source>The candy has been picked up</source>
        <translation>糖果已被領完</translation>
    </message>
    <message>
        <source>You have gotten this candy</source>
        <translation>您已領取過此糖果</translation>
    </message>
    <message>
        <source>Invalid candy</source>
        <translation>無效的糖果</translation>
    </message>
</context>
<context>
    <name>HelpMessageDialog</name>
    <message>
        <source>About Vesk Core</source>
        <translation>關於 Vesk Core</translation>
    </message>
    <message>
        <source>Command-line options</source>
        <translation>命令列選項</translation>
    </message>
    <message>
        <source>Usage:</source>
        <translation>用法：</translation>
    </message>
    <message>
        <source>command-line options</source>
        <translation>命令列選項</translation>
    </message>
    <message>
        <source>Quelmix information</source>
        <translation>Quelmix 資訊</translation>
    </message>
</context>
<context>
    <name>Intro</name>
    <message>
        <source>Welcome</source>
        <translation>歡迎</translation>
    </message>
    <message>
        <source>Welcome to Vesk Core.</source>
        <translation>歡迎使用 Vesk Core。</translation>
    </message>
    <message>
        <source>As this is the first time the program is launched, you can choose where Vesk Core will store its data.</source>
        <translation>由於這是程式首次啟動，您可以選擇 Vesk Core 儲存資料的位置。</translation>
    </message>
    <message>
        <source>Vesk Core will download and store a copy of the Vesk block chain. At least %1GB of data will be stored in this directory, and it will grow over time. The wallet will also be stored in this directory.</source>
        <translation>Vesk Core 將下載並儲存一份 Vesk 區塊鏈的副本。此目錄中將至少儲存 %1GB 的資料，並且會隨時間增長。錢包也將儲存在此目錄中。</translation>
    </message>
    <message>
        <source>Use the default data directory</source>
        <translation>使用預設資料目錄</translation>
    </message>
    <message>
        <source>Use a custom data directory:</source>
        <translation>使用自訂資料目錄：</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Vesk Core</source>
        <translation>Vesk Core</translation>
    </message>
    <message>
        <source>Error: Specified data directory &quot;%1&quot; cannot be created.</source>
        <translation>錯誤：無法建立指定的資料目錄「%1」。</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>錯誤</translation>
    </message>
    <message>
        <source>%1 GB of free space available</source>
        <translation>可用空間 %1 GB</translation>
    </message>
    <message>
        <source>(of %1 GB needed)</source>
        <translation>（需要 %1 GB）</translation>
    </message>
</context>
<context>
    <name>LockedTransactionTableModel</name>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>類型</translation>
    </message>
    <message>
        <source>Assets name</source>
        <translation>資產名稱</translation>
    </message>
    <message>
        <source>Address / Label</source>
        <translation>位址 / 標籤</translation>
    </message>
    <message>
        <source>Locked Month</source>
        <translation>鎖定月數</translation>
    </message>
    <message>
        <source>Unlocked Height</source>
        <translation>解鎖高度</translation>
    </message>
    <message>
        <source>Locked Status</source>
        <translation>鎖定狀態</translation>
    </message>
    <message>
        <source>Locked transaction status. Hover over this field to show number of confirmations.</source>
        <translation>鎖定交易狀態。將滑鼠懸停在此欄位上可顯示確認數。</translation>
    </message>
    <message>
        <source>Whether or not a watch-only address is involved in this locked transaction.</source>
        <translation>此鎖定交易是否涉及僅觀察位址。</translation>
    </message>
    <message>
        <source>Date and time that the locked transaction was received.</source>
        <translation>收到鎖定交易的日期和時間。</translation>
    </message>
    <message>
        <source>Type of locked transaction.</source>
        <translation>鎖定交易的類型。</translation>
    </message>
    <message>
        <source>User-defined intent/purpose of the locked transaction.</source>
        <translation>使用者定義的鎖定交易意圖/目的。</translation>
    </message>
    <message>
        <source>Locked month of transaction.</source>
        <translation>交易的鎖定月數。</translation>
    </message>
    <message>
        <source>Unlocked height of transaction.</source>
        <translation>交易的解鎖高度。</translation>
    </message>
    <message>
        <source>Current locked status: locking or unlocked.</source>
        <translation>目前鎖定狀態：鎖定中或已解鎖。</translation>
    </message>
    <message>
        <source>Amount removed from or added to locked balance.</source>
        <translation>從鎖定餘額中扣除或增加的金額。</translation>
    </message>
</context>
<context>
    <name>LockedTransactionView</name>
    <message>
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>Received with</source>
        <translation>收款自</translation>
    </message>
    <message>
        <source>Sent to</source>
        <translation>傳送至</translation>
    </message>
    <message>
        <source>To yourself</source>
        <translation>發給自己</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>其他</translation>
    </message>
    <message>
        <source>Enter assets name to search</source>
        <translation>輸入資產名稱進行搜尋</translation>
    </message>
    <message>
        <source>Enter address or label to search</source>
        <translation>輸入位址或標籤進行搜尋</translation>
    </message>
    <message>
        <source>Export Locked Transaction History</source>
        <translation>匯出鎖定交易紀錄</translation>
    </message>
    <message>
        <source>There was an error trying to save the locked transaction history to %1: %2.</source>
        <translation>嘗試將鎖定交易紀錄儲存到 %1 時發生錯誤：%2。</translation>
    </message>
    <message>
        <source>The locked transaction history was successfully saved to %1.</source>
        <translation>鎖定交易紀錄已成功儲存到 %1。</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>已確認</translation>
    </message>
    <message>
        <source>Watch-only</source>
        <translation>僅觀察</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>類型</translation>
    </message>
    <message>
        <source>Asset Name</source>
        <translation>資產名稱</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>標籤</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>位址</translation>
    </message>
    <message>
        <source>Locked Month</source>
        <translation>鎖定月數</translation>
    </message>
    <message>
        <source>Unlocked Height</source>
        <translation>解鎖高度</translation>
    </message>
    <message>
        <source>Locked Status</source>
        <translation>鎖定狀態</translation>
    </message>
    <message>
        <source>Transaction ID</source>
        <translation>交易 ID</translation>
    </message>
</context>
<context>
    <name>MasternodeList</name>
    <message>
        <source>Form</source>
        <translation>表單</translation>
    </message>
    <message>
        <source>My Masternodes</source>
        <translation>我的主節點</translation>
    </message>
    <message>
        <source>Note: Status of your masternodes in local wallet can potentially be slightly incorrect.&lt;br /&gt;Always wait for wallet to sync additional data and then double check from another node&lt;br /&gt;if your masternode should be running but you still do not see &quot;ENABLED&quot; in &quot;Status&quot; field.</source>
        <translation>注意：本機錢包中主節點的狀態可能略有偏差。&lt;br /&gt;如果您的主節點應當正在執行，但「狀態」欄位中仍未顯示「ENABLED」，&lt;br /&gt;請務必等待錢包同步完附加資料，然後從另一個節點再次核對。</translation>
    </message>
    <message>
        <source>Alias</source>
        <translation>別名</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>位址</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>協定</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>狀態</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>活躍時長</translation>
    </message>
    <message>
        <source>Last Seen</source>
        <translation>最後上線</translation>
    </message>
    <message>
        <source>Payee</source>
        <translation>收款人</translation>
    </message>
    <message>
        <source>S&amp;tart alias</source>
        <translation>啟動別名(&amp;T)</translation>
    </message>
    <message>
        <source>Start &amp;all</source>
        <translation>全部啟動(&amp;A)</translation>
    </message>
    <message>
        <source>Start &amp;MISSING</source>
        <translation>啟動缺失的(&amp;M)</translation>
    </message>
    <message>
        <source>&amp;Update status</source>
        <translation>更新狀態(&amp;U)</translation>
    </message>
    <message>
        <source>Status will be updated automatically in (sec):</source>
        <translation>狀態將自動更新，倒數（秒）：</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>All Masternodes</source>
        <translation>全部主節點</translation>
    </message>
    <message>
        <source>Filter List:</source>
        <translation>篩選列表：</translation>
    </message>
    <message>
        <source>Filter masternode list</source>
        <translation>篩選主節點列表</translation>
    </message>
    <message>
        <source>Node Count:</source>
        <translation>節點數：</translation>
    </message>
    <message>
        <source>Start alias</source>
        <translation>啟動別名</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Confirm masternode start</source>
        <translation>確認啟動主節點</translation>
    </message>
    <message>
        <source>Are you sure you want to start masternode %1?</source>
        <translation>您確定要啟動主節點 %1 嗎？</translation>
    </message>
    <message>
        <source>Confirm all masternodes start</source>
        <translation>確認啟動所有主節點</translation>
    </message>
    <message>
        <source>Are you sure you want to start ALL masternodes?</source>
        <translation>您確定要啟動所有主節點嗎？</translation>
    </message>
    <message>
        <source>Command is not available right now</source>
        <translation>指令目前不可用</translation>
    </message>
    <message>
        <source>You can&apos;t use this command until masternode list is synced</source>
        <translation>主節點列表同步完成之前，您無法使用此指令</translation>
    </message>
    <message>
        <source>Confirm missing masternodes start</source>
        <translation>確認啟動缺失的主節點</translation>
    </message>
    <message>
        <source>Are you sure you want to start MISSING masternodes?</source>
        <translation>您確定要啟動缺失的主節點嗎？</translation>
    </message>
    <message>
        <source>Successfully started masternode.</source>
        <translation>主節點啟動成功。</translation>
    </message>
    <message>
        <source>Failed to start masternode.</source>
        <translation>主節點啟動失敗。</translation>
    </message>
    <message>
        <source>Error:</source>
        <translation>錯誤：</translation>
    </message>
    <message>
        <source>Successfully started %1 masternodes, failed to start %2, total %3</source>
        <translation>成功啟動 %1 個主節點，啟動失敗 %2 個，共 %3 個</translation>
    </message>
    <message>
        <source>masternodes</source>
        <translation>主節點</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>確定</translation>
    </message>
</context>
<context>
    <name>ModalOverlay</name>
    <message>
        <source>Waiting for headers (peers announce %1)...</source>
        <translation>正在等待區塊頭（節點宣告 %1）...</translation>
    </message>
    <message>
        <source>No peers connected; waiting for one...</source>
        <translation>沒有連線的節點；正在等待...</translation>
    </message>
    <message>
        <source>0 (no peer announces more)</source>
        <translation>0（沒有節點宣告更多區塊）</translation>
    </message>
    <message>
        <source>none</source>
        <translation>無</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>表單</translation>
    </message>
    <message>
        <source>Recent transactions may not yet be visible, and therefore your wallet&apos;s balance might be incorrect. This information will be correct once your wallet has finished synchronizing with the Vesk network, as detailed below.</source>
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
    <message>
        <source>~</source>
        <translation>~</translation>
    </message>
</context>
<context>
    <name>MurmsendConfig</name>
    <message>
        <source>Configure Quelmix</source>
        <translation>設定 Quelmix</translation>
    </message>
    <message>
        <source>Basic Privacy</source>
        <translation>基本隱私</translation>
    </message>
    <message>
        <source>High Privacy</source>
        <translation>高度隱私</translation>
    </message>
    <message>
        <source>Maximum Privacy</source>
        <translation>最高隱私</translation>
    </message>
    <message>
        <source>Please select a privacy level.</source>
        <translation>請選擇隱私等級。</translation>
    </message>
    <message>
        <source>Use 2 separate masternodes to mix funds up to 1000 %1</source>
        <translation>使用 2 個不同的主節點混合最多 1000 %1 的資金</translation>
    </message>
    <message>
        <source>Use 8 separate masternodes to mix funds up to 1000 %1</source>
        <translation>使用 8 個不同的主節點混合最多 1000 %1 的資金</translation>
    </message>
    <message>
        <source>Use 16 separate masternodes</source>
        <translation>使用 16 個不同的主節點</translation>
    </message>
    <message>
        <source>This option is the quickest and will cost about ~0.025 %1 to anonymize 1000 %1</source>
        <translation>此選項最快，匿名化 1000 %1 約花費 ~0.025 %1</translation>
    </message>
    <message>
        <source>This option is moderately fast and will cost about 0.05 %1 to anonymize 1000 %1</source>
        <translation>此選項速度適中，匿名化 1000 %1 約花費 0.05 %1</translation>
    </message>
    <message>
        <source>This is the slowest and most secure option. Using maximum anonymity will cost</source>
        <translation>這是最慢也最安全的選項。使用最高匿名度的費用：</translation>
    </message>
    <message>
        <source>0.1 %1 per 1000 %1 you anonymize.</source>
        <translation>每匿名化 1000 %1 花費 0.1 %1。</translation>
    </message>
    <message>
        <source>Quelmix was successfully set to basic (%1 and 2 rounds). You can change this at any time by opening Vesk&apos;s configuration screen.</source>
        <translation>Quelmix 已成功設定為基本（%1 和 2 輪）。您可以隨時開啟 Vesk 的設定介面變更此設定。</translation>
    </message>
    <message>
        <source>Quelmix was successfully set to high (%1 and 8 rounds). You can change this at any time by opening Vesk&apos;s configuration screen.</source>
        <translation>Quelmix 已成功設定為高度（%1 和 8 輪）。您可以隨時開啟 Vesk 的設定介面變更此設定。</translation>
    </message>
    <message>
        <source>Quelmix was successfully set to maximum (%1 and 16 rounds). You can change this at any time by opening Vesk&apos;s configuration screen.</source>
        <translation>Quelmix 已成功設定為最高（%1 和 16 輪）。您可以隨時開啟 Vesk 的設定介面變更此設定。</translation>
    </message>
    <message>
        <source>Quelmix Configuration</source>
        <translation>Quelmix 設定</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>確定</translation>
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
    <name>OpenURIDialog</name>
    <message>
        <source>Open URI</source>
        <translation>開啟 URI</translation>
    </message>
    <message>
        <source>Open payment request from URI or file</source>
        <translation>從 URI 或檔案開啟付款要求</translation>
    </message>
    <message>
        <source>URI:</source>
        <translation>URI：</translation>
    </message>
    <message>
        <source>Select payment request file</source>
        <translation>選擇付款要求檔案</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Select payment request file to open</source>
        <translation>選擇要開啟的付款要求檔案</translation>
    </message>
</context>
<context>
    <name>OptionsDialog</name>
    <message>
        <source>This desktop has no system tray to bring a hidden window back from: the window minimizes to the taskbar, and closing it exits the application.</source>
        <translation>此桌面沒有系統匣，隱藏的視窗無法從那裡找回：視窗會最小化到工作列，關閉視窗即結束程式。</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>選項</translation>
    </message>
    <message>
        <source>&amp;Main</source>
        <translation>主要(&amp;M)</translation>
    </message>
    <message>
        <source>&amp;Start Vesk Core on system login</source>
        <translation>登入系統時啟動 Vesk Core(&amp;S)</translation>
    </message>
    <message>
        <source>Automatically start Vesk Core after logging in to the system.</source>
        <translation>登入系統後自動啟動 Vesk Core。</translation>
    </message>
    <message>
        <source>Size of &amp;database cache</source>
        <translation>資料庫快取大小(&amp;D)</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>Number of script &amp;verification threads</source>
        <translation>指令碼驗證執行緒數(&amp;V)</translation>
    </message>
    <message>
        <source>(0 = auto, &lt;0 = leave that many cores free)</source>
        <translation>（0 = 自動，&lt;0 = 保留這麼多核心不用）</translation>
    </message>
    <message>
        <source>W&amp;allet</source>
        <translation>錢包(&amp;A)</translation>
    </message>
    <message>
        <source>Expert</source>
        <translation>專家</translation>
    </message>
    <message>
        <source>Enable coin &amp;control features</source>
        <translation>啟用幣控制功能(&amp;C)</translation>
    </message>
    <message>
        <source>Whether to show coin control features or not.</source>
        <translation>是否顯示幣控制功能。</translation>
    </message>
    <message>
        <source>Show Masternodes Tab</source>
        <translation>顯示主節點分頁</translation>
    </message>
    <message>
        <source>Show additional tab listing all your masternodes in first sub-tab&lt;br/&gt;and all masternodes on the network in second sub-tab.</source>
        <translation>在第一個子分頁顯示您的所有主節點，&lt;br/&gt;在第二個子分頁顯示網路上的所有主節點。</translation>
    </message>
    <message>
        <source>Enable advanced Quelmix interface</source>
        <translation>啟用進階 Quelmix 介面</translation>
    </message>
    <message>
        <source>Show additional information and buttons for Quelmix on overview screen.</source>
        <translation>在概況介面顯示 Quelmix 的附加資訊和按鈕。</translation>
    </message>
    <message>
        <source>Warn if Quelmix is running out of keys</source>
        <translation>Quelmix 金鑰即將用完時發出警告</translation>
    </message>
    <message>
        <source>Show warning dialog when Quelmix detects that wallet has very low number of keys left.</source>
        <translation>當 Quelmix 檢查到錢包剩餘的金鑰很少時顯示警告對話方塊。</translation>
    </message>
    <message>
        <source>Enable Quelmix &amp;multi-session</source>
        <translation>啟用 Quelmix 多工作階段(&amp;M)</translation>
    </message>
    <message>
        <source>Whether to use experimental Quelmix mode with multiple mixing sessions per block.&lt;br/&gt;Note: You must use this feature carefully.&lt;br/&gt;Make sure you always have recent wallet (auto)backup in a safe place!</source>
        <translation>是否使用實驗性的 Quelmix 模式，每個區塊進行多個混幣工作階段。&lt;br/&gt;注意：您必須謹慎使用此功能。&lt;br/&gt;請確保您始終在安全的地方儲存有最近的錢包（自動）備份！</translation>
    </message>
    <message>
        <source>&amp;Spend unconfirmed change</source>
        <translation>花費未確認的找零(&amp;S)</translation>
    </message>
    <message>
        <source>If you disable the spending of unconfirmed change, the change from a transaction&lt;br/&gt;cannot be used until that transaction has at least one confirmation.&lt;br/&gt;This also affects how your balance is computed.</source>
        <translation>如果您禁止花費未確認的找零，交易的找零&lt;br/&gt;在該交易至少有一個確認之前將無法使用。&lt;br/&gt;這也會影響餘額的計算方式。</translation>
    </message>
    <message>
        <source>Quelmix rounds to use</source>
        <translation>Quelmix 使用的輪數</translation>
    </message>
    <message>
        <source>This setting determines the amount of individual masternodes that an input will be anonymized through.&lt;br/&gt;More rounds of anonymization gives a higher degree of privacy, but also costs more in fees.</source>
        <translation>此設定決定一個輸入經過多少個不同的主節點進行匿名化。&lt;br/&gt;匿名化輪數越多，隱私程度越高，但手續費也越高。</translation>
    </message>
    <message>
        <source>Amount of Vesk to keep anonymized</source>
        <translation>保持匿名化的 Vesk 金額</translation>
    </message>
    <message>
        <source>This amount acts as a threshold to turn off Quelmix once it&apos;s reached.</source>
        <translation>達到此金額後將關閉 Quelmix。</translation>
    </message>
    <message>
        <source>&amp;Network</source>
        <translation>網路(&amp;N)</translation>
    </message>
    <message>
        <source>Map port using &amp;UPnP</source>
        <translation>使用 &amp;UPnP 對應通訊埠</translation>
    </message>
    <message>
        <source>Automatically open the Vesk Core client port on the router. This only works when your router supports UPnP and it is enabled.</source>
        <translation>自動在路由器上開啟 Vesk Core 用戶端通訊埠。只有當您的路由器支援並啟用了 UPnP 時才有效。</translation>
    </message>
    <message>
        <source>Allow incoming connections</source>
        <translation>允許傳入連線</translation>
    </message>
    <message>
        <source>Accept connections from outside</source>
        <translation>接受來自外部的連線</translation>
    </message>
    <message>
        <source>&amp;Connect through SOCKS5 proxy (default proxy):</source>
        <translation>透過 SOCKS5 代理連線（預設代理）(&amp;C)：</translation>
    </message>
    <message>
        <source>Connect to the Vesk network through a SOCKS5 proxy.</source>
        <translation>透過 SOCKS5 代理連線到 Vesk 網路。</translation>
    </message>
    <message>
        <source>Proxy &amp;IP:</source>
        <translation>代理 &amp;IP：</translation>
    </message>
    <message>
        <source>IP address of the proxy (e.g. IPv4: 127.0.0.1 / IPv6: ::1)</source>
        <translation>代理的 IP 位址（例如 IPv4：127.0.0.1 / IPv6：::1）</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>通訊埠(&amp;P)：</translation>
    </message>
    <message>
        <source>Port of the proxy (e.g. 9050)</source>
        <translation>代理的通訊埠（例如 9050）</translation>
    </message>
    <message>
        <source>Used for reaching peers via:</source>
        <translation>用於連線節點的網路：</translation>
    </message>
    <message>
        <source>Shows, if the supplied default SOCKS5 proxy is used to reach peers via this network type.</source>
        <translation>顯示所提供的預設 SOCKS5 代理是否用於透過此類網路連線節點。</translation>
    </message>
    <message>
        <source>IPv4</source>
        <translation>IPv4</translation>
    </message>
    <message>
        <source>IPv6</source>
        <translation>IPv6</translation>
    </message>
    <message>
        <source>Tor</source>
        <translation>Tor</translation>
    </message>
    <message>
        <source>Use separate SOCKS5 proxy to reach peers via Tor hidden services:</source>
        <translation>使用獨立的 SOCKS5 代理透過 Tor 隱藏服務連線節點：</translation>
    </message>
    <message>
        <source>Connect to the Vesk network through a separate SOCKS5 proxy for Tor hidden services.</source>
        <translation>透過用於 Tor 隱藏服務的單獨 SOCKS5 代理連線到 Vesk 網路。</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>視窗(&amp;W)</translation>
    </message>
    <message>
        <source>&amp;Hide tray icon</source>
        <translation>隱藏系統匣圖示(&amp;H)</translation>
    </message>
    <message>
        <source>Hide the icon from the system tray.</source>
        <translation>從系統匣中隱藏圖示。</translation>
    </message>
    <message>
        <source>&amp;Minimize to the tray instead of the taskbar</source>
        <translation>最小化到系統匣而不是工作列(&amp;M)</translation>
    </message>
    <message>
        <source>Show only a tray icon after minimizing the window.</source>
        <translation>最小化視窗後只顯示系統匣圖示。</translation>
    </message>
    <message>
        <source>M&amp;inimize on close</source>
        <translation>關閉時最小化(&amp;I)</translation>
    </message>
    <message>
        <source>Minimize instead of exit the application when the window is closed. When this option is enabled, the application will be closed only after selecting Exit in the menu.</source>
        <translation>關閉視窗時最小化而不是結束程式。啟用此選項後，只有在選單中選擇「結束」才會關閉程式。</translation>
    </message>
    <message>
        <source>&amp;Display</source>
        <translation>顯示(&amp;D)</translation>
    </message>
    <message>
        <source>User Interface &amp;language:</source>
        <translation>使用者介面語言(&amp;L)：</translation>
    </message>
    <message>
        <source>The user interface language can be set here. This setting will take effect after restarting Vesk Core.</source>
        <translation>語言缺失或翻譯不完整？歡迎在此協助翻譯：</translation>
    </message>
    <message>
        <source>Language missing or translation incomplete? Help contributing translations here:</source>
        <translation>語言缺失或翻譯不完整？請在此幫助貢獻翻譯：</translation>
    </message>
    <message>
        <source>User Interface Theme:</source>
        <translation>使用者介面主題：</translation>
    </message>
    <message>
        <source>&amp;Unit to show amounts in:</source>
        <translation>金額顯示單位(&amp;U)：</translation>
    </message>
    <message>
        <source>Choose the default subdivision unit to show in the interface and when sending coins.</source>
        <translation>選擇介面中和付款時預設顯示的細分單位。</translation>
    </message>
    <message>
        <source>Decimal digits</source>
        <translation>小數位數</translation>
    </message>
    <message>
        <source>Third party transaction URLs</source>
        <translation>第三方交易網址</translation>
    </message>
    <message>
        <source>Third party URLs (e.g. a block explorer) that appear in the transactions tab as context menu items.&lt;br/&gt;%s in the URL is replaced by transaction hash. Multiple URLs are separated by vertical bar |.</source>
        <translation>出現在交易分頁右鍵選單中的第三方網址（例如區塊瀏覽器）。&lt;br/&gt;網址中的 %s 會被替換為交易雜湊。多個網址用豎線 | 分隔。</translation>
    </message>
    <message>
        <source>Active command-line options that override above options:</source>
        <translation>覆寫上述選項的有效命令列選項：</translation>
    </message>
    <message>
        <source>Reset all client options to default.</source>
        <translation>將所有用戶端選項重設為預設值。</translation>
    </message>
    <message>
        <source>&amp;Reset Options</source>
        <translation>重設選項(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>確定(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
    <message>
        <source>default</source>
        <translation>預設</translation>
    </message>
    <message>
        <source>none</source>
        <translation>無</translation>
    </message>
    <message>
        <source>Confirm options reset</source>
        <translation>確認重設選項</translation>
    </message>
    <message>
        <source>Client restart required to activate changes.</source>
        <translation>需要重新啟動用戶端才能使變更生效。</translation>
    </message>
    <message>
        <source>Client will be shut down. Do you want to proceed?</source>
        <translation>用戶端將關閉。是否繼續？</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>This change would require a client restart.</source>
        <translation>此變更需要重新啟動用戶端。</translation>
    </message>
    <message>
        <source>The supplied proxy address is invalid.</source>
        <translation>提供的代理位址無效。</translation>
    </message>
    <message>
        <source>Amount of %1 to keep anonymized</source>
        <translation>要保持匿名化的 %1 金額</translation>
    </message>
</context>
<context>
    <name>OverViewEntry</name>
    <message>
        <source>name</source>
        <translation>名稱</translation>
    </message>
    <message>
        <source>total:</source>
        <translation>總計：</translation>
    </message>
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
        <source>This is an unauthenticated payment request.</source>
        <translation>這是未經驗證的付款要求。</translation>
    </message>
    <message>
        <source>Pay To:</source>
        <translation>付款給：</translation>
    </message>
    <message>
        <source>Remove this entry</source>
        <translation>刪除此項目</translation>
    </message>
    <message>
        <source>Memo:</source>
        <translation>備註：</translation>
    </message>
    <message>
        <source>A&amp;mount:</source>
        <translation>金額(&amp;M)：</translation>
    </message>
    <message>
        <source>This is an authenticated payment request.</source>
        <translation>這是已驗證的付款要求。</translation>
    </message>
</context>
<context>
    <name>OverviewPage</name>
    <message>
        <source>%1, %2</source>
        <comment>a state and the keys left</comment>
        <translation>%1，%2</translation>
    </message>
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
    <message>
        <source>Form</source>
        <translation>表單</translation>
    </message>
    <message>
        <source>Immature:</source>
        <translation>未成熟：</translation>
    </message>
    <message>
        <source>Watch Only Available:</source>
        <translation>僅觀察可用：</translation>
    </message>
    <message>
        <source>Watch Only Pending:</source>
        <translation>僅觀察待確認：</translation>
    </message>
    <message>
        <source>Watch Only Immature:</source>
        <translation>僅觀察未成熟：</translation>
    </message>
    <message>
        <source>Watch Only Locked:</source>
        <translation>僅觀察已鎖定：</translation>
    </message>
    <message>
        <source>Watch Only Total:</source>
        <translation>僅觀察總計：</translation>
    </message>
    <message>
        <source>Mixing</source>
        <translation>混幣</translation>
    </message>
    <message>
        <source>The displayed information may be out of date. Your wallet automatically synchronizes with the Vesk network after a connection is established, but this process has not completed yet.</source>
        <translation>顯示的資訊可能已過時。連線建立後，您的錢包會自動與 Vesk 網路同步，但此過程尚未完成。</translation>
    </message>
    <message>
        <source>Start/Stop Mixing</source>
        <translation>開始/停止混幣</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>狀態：</translation>
    </message>
    <message>
        <source>Enabled/Disabled</source>
        <translation>啟用/停用</translation>
    </message>
    <message>
        <source>Quelmix Balance:</source>
        <translation>Quelmix 餘額：</translation>
    </message>
    <message>
        <source>Amount and Rounds:</source>
        <translation>金額和輪數：</translation>
    </message>
    <message>
        <source>0 VESK / 0 Rounds</source>
        <translation>0 VESK / 0 輪</translation>
    </message>
    <message>
        <source>Submitted Denom:</source>
        <translation>已提交面額：</translation>
    </message>
    <message>
        <source>The denominations you submitted to the Masternode.&lt;br&gt;To mix, other users must submit the exact same denominations.</source>
        <translation>您提交給主節點的面額。&lt;br&gt;要混幣，其他使用者必須提交完全相同的面額。</translation>
    </message>
    <message>
        <source>n/a</source>
        <translation>不適用</translation>
    </message>
    <message>
        <source>(Last Message)</source>
        <translation>（最後的訊息）</translation>
    </message>
    <message>
        <source>Try to manually submit a Quelmix request.</source>
        <translation>嘗試手動提交 Quelmix 要求。</translation>
    </message>
    <message>
        <source>Try Mix</source>
        <translation>嘗試混幣</translation>
    </message>
    <message>
        <source>Reset the current status of Quelmix (can interrupt Quelmix if it&apos;s in the process of Mixing, which can cost you money!)</source>
        <translation>重設 Quelmix 的目前狀態（如果 Quelmix 正在混幣，可能會中斷混幣，這可能讓您損失資金！）</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重設</translation>
    </message>
    <message>
        <source>Information about Quelmix and Mixing</source>
        <translation>關於 Quelmix 和混幣的資訊</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>資訊</translation>
    </message>
    <message>
        <source>Other assets</source>
        <translation>其他資產</translation>
    </message>
    <message>
        <source>out of sync</source>
        <translation>未同步</translation>
    </message>
    <message>
        <source>Automatic backups are disabled, no mixing available!</source>
        <translation>自動備份已停用，無法混幣！</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>已停用</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>已啟用</translation>
    </message>
    <message>
        <source>Stop Mixing</source>
        <translation>停止混幣</translation>
    </message>
    <message>
        <source>Start Mixing</source>
        <translation>開始混幣</translation>
    </message>
    <message numerus="yes">
        <source>%n Rounds</source>
        <translation>
            <numerusform>%n 輪</numerusform>
        </translation>
    </message>
    <message>
        <source>No inputs detected</source>
        <translation>未偵測到輸入</translation>
    </message>
    <message>
        <source>Found enough compatible inputs to anonymize %1</source>
        <translation>找到足夠的相容輸入來匿名化 %1</translation>
    </message>
    <message>
        <source>Not enough compatible inputs to anonymize &lt;span style=&apos;color:red;&apos;&gt;%1&lt;/span&gt;,&lt;br&gt;will anonymize &lt;span style=&apos;color:red;&apos;&gt;%2&lt;/span&gt; instead</source>
        <translation>沒有足夠的相容輸入來匿名化 &lt;span style=&apos;color:red;&apos;&gt;%1&lt;/span&gt;，&lt;br&gt;將改為匿名化 &lt;span style=&apos;color:red;&apos;&gt;%2&lt;/span&gt;</translation>
    </message>
    <message>
        <source>Overall progress</source>
        <translation>整體進度</translation>
    </message>
    <message>
        <source>Denominated</source>
        <translation>已分面額</translation>
    </message>
    <message>
        <source>Mixed</source>
        <translation>已混幣</translation>
    </message>
    <message>
        <source>Anonymized</source>
        <translation>已匿名化</translation>
    </message>
    <message numerus="yes">
        <source>Denominated inputs have %5 of %n rounds on average</source>
        <translation>
            <numerusform>已分面額的輸入平均已完成 %n 輪中的 %5 輪</numerusform>
        </translation>
    </message>
    <message>
        <source>Quelmix</source>
        <translation>Quelmix</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Very low number of keys left since last automatic backup!</source>
        <translation>自上次自動備份以來剩餘的金鑰數量非常少！</translation>
    </message>
    <message>
        <source>We are about to create a new automatic backup for you, however &lt;span style=&apos;color:red;&apos;&gt; you should always make sure you have backups saved in some safe place&lt;/span&gt;!</source>
        <translation>我們即將為您建立新的自動備份，但是&lt;span style=&apos;color:red;&apos;&gt;您應始終確保在安全的地方儲存了備份&lt;/span&gt;！</translation>
    </message>
    <message>
        <source>Note: You turn this message off in options.</source>
        <translation>注意：您可以在選項中關閉此訊息。</translation>
    </message>
    <message>
        <source>WARNING! Something went wrong on automatic backup</source>
        <translation>警告！自動備份出現問題</translation>
    </message>
    <message>
        <source>ERROR! Failed to create automatic backup</source>
        <translation>錯誤！建立自動備份失敗</translation>
    </message>
    <message>
        <source>Mixing is disabled, please close your wallet and fix the issue!</source>
        <translation>混幣已停用，請關閉錢包並修復此問題！</translation>
    </message>
    <message>
        <source>keys left: %1</source>
        <translation>剩餘金鑰：%1</translation>
    </message>
    <message>
        <source>see debug.log for details.</source>
        <translation>詳情請見 debug.log。</translation>
    </message>
    <message>
        <source>WARNING! Failed to replenish keypool, please unlock your wallet to do so.</source>
        <translation>警告！補充金鑰池失敗，請解鎖錢包以進行補充。</translation>
    </message>
    <message>
        <source>Last Quelmix message:</source>
        <translation>最後的 Quelmix 訊息：</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>不適用</translation>
    </message>
    <message>
        <source>If you don&apos;t want to see internal Quelmix fees/transactions select &quot;Most Common&quot; as Type on the &quot;Transactions&quot; tab.</source>
        <translation>如果您不想看到 Quelmix 內部的手續費/交易，請在「交易紀錄」分頁中將種類選為「最常用」。</translation>
    </message>
    <message>
        <source>Quelmix requires at least %1 to use.</source>
        <translation>Quelmix 至少需要 %1 才能使用。</translation>
    </message>
    <message>
        <source>Wallet is locked and user declined to unlock. Disabling Quelmix.</source>
        <translation>錢包已鎖定且使用者拒絕解鎖。正在停用 Quelmix。</translation>
    </message>
    <message>
        <source>Quelmix was successfully reset.</source>
        <translation>Quelmix 已成功重設。</translation>
    </message>
    <message>
        <source>A masternode does not mix.</source>
        <translation>主節點不進行混幣。</translation>
    </message>
    <message>
        <source>Mixing is not started: press &quot;Start Mixing&quot; first.</source>
        <translation>混幣尚未開始：請先點擊「開始混幣」。</translation>
    </message>
    <message>
        <source>The wallet is locked: unlock it for mixing first.</source>
        <translation>錢包已鎖定：請先為混幣解鎖錢包。</translation>
    </message>
</context>
<context>
    <name>PaymentServer</name>
    <message>
        <source>Payment request error</source>
        <translation>付款要求錯誤</translation>
    </message>
    <message>
        <source>Cannot start vesk: click-to-pay handler</source>
        <translation>無法啟動 vesk: 點一下付款處理程式</translation>
    </message>
    <message>
        <source>URI handling</source>
        <translation>URI 處理</translation>
    </message>
    <message>
        <source>Payment request fetch URL is invalid: %1</source>
        <translation>付款要求的取得網址無效：%1</translation>
    </message>
    <message>
        <source>URI cannot be parsed! This can be caused by an invalid Vesk address or malformed URI parameters.</source>
        <translation>無法解析 URI！這可能是由無效的 Vesk 位址或格式錯誤的 URI 參數引起的。</translation>
    </message>
    <message>
        <source>Invalid payment address %1</source>
        <translation>無效的付款位址 %1</translation>
    </message>
    <message>
        <source>Payment request file handling</source>
        <translation>付款要求檔案處理</translation>
    </message>
    <message>
        <source>Payment request file cannot be read! This can be caused by an invalid payment request file.</source>
        <translation>無法讀取付款要求檔案！這可能是由無效的付款要求檔案引起的。</translation>
    </message>
    <message>
        <source>Payment requests are fetched only over https, or from a file chosen in the Open URI dialog: %1</source>
        <translation>付款要求只透過 https 取得，或從「開啟 URI」對話方塊中選擇的檔案取得：%1</translation>
    </message>
    <message>
        <source>Payment request cannot be fetched yet: %1</source>
        <translation>暫時無法取得付款要求：%1</translation>
    </message>
    <message>
        <source>A proxy is configured, but none for IPv4: the payment request from %1 is not fetched.</source>
        <translation>已設定代理伺服器，但沒有 IPv4 代理：未取得來自 %1 的付款要求。</translation>
    </message>
    <message>
        <source>Fetch the payment request from %1?</source>
        <translation>從 %1 取得付款要求？</translation>
    </message>
    <message>
        <source>Refund from %1</source>
        <translation>來自 %1 的退款</translation>
    </message>
    <message>
        <source>Payment request rejected</source>
        <translation>付款要求被拒絕</translation>
    </message>
    <message>
        <source>Payment request %1 is too large (%2 bytes, allowed %3 bytes).</source>
        <translation>付款要求 %1 過大（%2 位元組，允許 %3 位元組）。</translation>
    </message>
    <message>
        <source>Error communicating with %1: %2</source>
        <translation>與 %1 通訊發生錯誤：%2</translation>
    </message>
    <message>
        <source>Payment request cannot be parsed!</source>
        <translation>無法解析付款要求！</translation>
    </message>
    <message>
        <source>Bad response from server %1</source>
        <translation>來自伺服器 %1 的回應無效</translation>
    </message>
    <message>
        <source>Network request error</source>
        <translation>網路要求發生錯誤</translation>
    </message>
    <message>
        <source>Payment acknowledged</source>
        <translation>付款已確認</translation>
    </message>
    <message>
        <source>Payment request is not initialized.</source>
        <translation>付款要求未初始化。</translation>
    </message>
    <message>
        <source>Payment request network doesn&apos;t match client network.</source>
        <translation>付款要求的網路與客戶端網路不符。</translation>
    </message>
    <message>
        <source>Payment request expired.</source>
        <translation>付款要求已過期。</translation>
    </message>
    <message>
        <source>Unverified payment requests to custom payment scripts are unsupported.</source>
        <translation>不支援向自訂付款指令碼發出未經驗證的付款要求。</translation>
    </message>
    <message>
        <source>Invalid payment request.</source>
        <translation>無效的付款要求。</translation>
    </message>
    <message>
        <source>Requested payment amount of %1 is too small (considered dust).</source>
        <translation>要求的付款金額 %1 太小（被視為粉塵）。</translation>
    </message>
</context>
<context>
    <name>PeerTableModel</name>
    <message>
        <source>NodeId</source>
        <translation>節點 ID</translation>
    </message>
    <message>
        <source>Node/Service</source>
        <translation>節點/服務</translation>
    </message>
    <message>
        <source>User Agent</source>
        <translation>使用者代理</translation>
    </message>
    <message>
        <source>Ping</source>
        <translation>Ping</translation>
    </message>
</context>
<context>
    <name>PelorinGUI</name>
    <message>
        <source>Overview</source>
        <translation>總覽</translation>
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
    <message>
        <source>A fatal error occurred. Vesk Core can no longer continue safely and will quit.</source>
        <translation>發生致命錯誤。Vesk Core 無法再安全執行，即將結束。</translation>
    </message>
    <message>
        <source>Wallet</source>
        <translation>錢包</translation>
    </message>
    <message>
        <source>Node</source>
        <translation>節點</translation>
    </message>
    <message>
        <source>Tabs toolbar</source>
        <translation>分頁工具列</translation>
    </message>
    <message>
        <source>Vesk Core client</source>
        <translation>Vesk Core 客戶端</translation>
    </message>
    <message numerus="yes">
        <source>%n active connection(s) to Vesk network</source>
        <translation>
            <numerusform>已有 %n 個與 Vesk 網路的活動連線</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Processed %n block(s) of transaction history.</source>
        <translation>
            <numerusform>已處理 %n 個區塊的交易歷史。</numerusform>
        </translation>
    </message>
    <message>
        <source>The last block is recent; the masternode data sync waits for a peer.</source>
        <translation>最新的區塊是最近的；主節點資料同步正在等待節點連線。</translation>
    </message>
    <message>
        <source>Additional data waits for peers</source>
        <translation>附加資料等待節點連線</translation>
    </message>
    <message>
        <source>The masternode data comes from peers, and none is connected.</source>
        <translation>主節點資料來自其他節點，目前沒有連線任何節點。</translation>
    </message>
    <message>
        <source>(click to read it all)</source>
        <translation>（點擊閱讀全文）</translation>
    </message>
    <message>
        <source>(1 more warning: click to read them all)</source>
        <translation>（另有 1 則警告：點擊閱讀全部）</translation>
    </message>
    <message>
        <source>(%1 more warnings: click to read them all)</source>
        <translation>（另有 %1 則警告：點擊閱讀全部）</translation>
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
    <message>
        <source>Enter a Vesk address (e.g. %1)</source>
        <translation>輸入 Vesk 位址（例如 %1）</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>金額</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Quelmix Basics&lt;/h3&gt; Quelmix gives you true financial privacy by obscuring the origins of your funds. All the Vesk in your wallet is made up of different &quot;inputs&quot; which you can think of as separate, discrete coins.&lt;br&gt; Quelmix uses an innovative process to mix your inputs with the inputs of two other people, without having your coins ever leave your wallet. You retain control of your money at all times.&lt;hr&gt; &lt;b&gt;The Quelmix process works like this:&lt;/b&gt;&lt;ol type=&quot;1&quot;&gt; &lt;li&gt;Quelmix begins by breaking your transaction inputs down into standard denominations. These denominations are 0.01 VESK, 0.1 VESK, 1 VESK and 10 VESK -- sort of like the paper money you use every day.&lt;/li&gt; &lt;li&gt;Your wallet then sends requests to specially configured software nodes on the network, called &quot;masternodes.&quot; These masternodes are informed then that you are interested in mixing a certain denomination. No identifiable information is sent to the masternodes, so they never know &quot;who&quot; you are.&lt;/li&gt; &lt;li&gt;When two other people send similar messages, indicating that they wish to mix the same denomination, a mixing session begins. The masternode mixes up the inputs and instructs all three users&apos; wallets to pay the now-transformed input back to themselves. Your wallet pays that denomination directly to itself, but in a different address (called a &quot;change address&quot;).&lt;/li&gt; &lt;li&gt;In order to fully obscure your funds, your wallet must repeat this process a number of times with each denomination. Each time the process is completed, it&apos;s called a &quot;round.&quot; Each round of Quelmix makes it exponentially more difficult to determine where your funds originated.&lt;/li&gt; &lt;li&gt;This mixing process happens in the background without any intervention on your part. When you wish to make a transaction, your funds will already be mixed.&lt;/li&gt; &lt;/ol&gt; &lt;hr&gt;&lt;b&gt;IMPORTANT:&lt;/b&gt; Your wallet only contains 1000 of these &quot;change addresses.&quot; Every time a mixing event happens, up to 9 of your addresses are used up. This means those 1000 addresses last for about 100 mixing events. When 900 of them are used, your wallet must create more addresses. It can only do this, however, if you have automatic backups enabled.&lt;br&gt; Consequently, users who have backups disabled will also have Quelmix disabled. &lt;hr&gt;</source>
        <translation>&lt;h3&gt;Quelmix 基礎知識&lt;/h3&gt; Quelmix 透過隱藏資金來源為您提供真正的財務隱私。您錢包中的所有 Vesk 都由不同的「輸入」組成，您可以把它們看作一枚枚獨立的硬幣。&lt;br&gt; Quelmix 使用一種創新的流程，將您的輸入與另外兩個人的輸入混合，而您的幣始終不會離開您的錢包。您始終掌控著自己的資金。&lt;hr&gt; &lt;b&gt;Quelmix 的流程如下：&lt;/b&gt;&lt;ol type=&quot;1&quot;&gt; &lt;li&gt;Quelmix 首先將您的交易輸入拆分為標準面額。這些面額為 0.01 VESK、0.1 VESK、1 VESK 和 10 VESK，有點像您每天使用的紙幣。&lt;/li&gt; &lt;li&gt;然後您的錢包向網路上經過專門設定的軟體節點發送要求，這些節點稱為「主節點」。主節點會得知您有意混合某一面額。不會向主節點發送任何可識別身份的資訊，所以它們永遠不會知道您是「誰」。&lt;/li&gt; &lt;li&gt;當另外兩個人傳送類似的訊息，表示希望混合相同的面額時，混幣工作階段便開始。主節點將輸入混合，並指示三位使用者的錢包把轉換後的輸入支付回自己。您的錢包把該面額直接支付給自己，但使用的是另一個位址（稱為「找零位址」）。&lt;/li&gt; &lt;li&gt;為了完全隱藏您的資金，您的錢包必須對每種面額重複此過程若干次。每完成一次該過程，稱為一「輪」。Quelmix 每多一輪，確定您資金來源的難度就呈指數級增加。&lt;/li&gt; &lt;li&gt;混幣過程在背景進行，無需您進行任何干預。當您想進行交易時，您的資金已經混合好了。&lt;/li&gt; &lt;/ol&gt; &lt;hr&gt;&lt;b&gt;重要：&lt;/b&gt;您的錢包只包含 1000 個這樣的「找零位址」。每發生一次混幣，最多會用掉您的 9 個位址。這意味著這 1000 個位址大約可以用於 100 次混幣。當其中 900 個被用掉後，您的錢包必須建立更多位址。但只有在您啟用了自動備份時才能這樣做。&lt;br&gt; 因此，停用備份的使用者也會停用 Quelmix。 &lt;hr&gt;</translation>
    </message>
    <message>
        <source>Vesk Core</source>
        <translation>Vesk Core</translation>
    </message>
    <message>
        <source>version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>(%1-bit)</source>
        <translation>（%1 位元）</translation>
    </message>
    <message>
        <source>UI Options:</source>
        <translation>介面選項：</translation>
    </message>
    <message>
        <source>Choose data directory on startup (default: %1)</source>
        <translation>啟動時選擇資料目錄（預設：%1）</translation>
    </message>
    <message>
        <source>Set language, for example &quot;de_DE&quot; (default: system locale)</source>
        <translation>設定語言，例如「de_DE」（預設：系統區域設定）</translation>
    </message>
    <message>
        <source>Start minimized</source>
        <translation>啟動時最小化</translation>
    </message>
    <message>
        <source>Set SSL root certificates for payment request (default: -system-)</source>
        <translation>設定付款要求的 SSL 根憑證（預設：-system-）</translation>
    </message>
    <message>
        <source>Show splash screen on startup (default: %1)</source>
        <translation>啟動時顯示啟動畫面（預設：%1）</translation>
    </message>
    <message>
        <source>Reset all settings changed in the GUI</source>
        <translation>重設在圖形介面中更改的所有設定</translation>
    </message>
    <message>
        <source>%1 B</source>
        <translation>%1 B</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>%1 GB</source>
        <translation>%1 GB</translation>
    </message>
    <message>
        <source>Vesk Core didn&apos;t yet exit safely...</source>
        <translation>Vesk Core 尚未安全結束...</translation>
    </message>
    <message>
        <source>Error: Specified data directory &quot;%1&quot; does not exist.</source>
        <translation>錯誤：指定的資料目錄「%1」不存在。</translation>
    </message>
    <message>
        <source>Error: Cannot parse configuration file: %1. Only use key=value syntax.</source>
        <translation>錯誤：無法解析設定檔：%1。請只使用 key=value 語法。</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>錯誤：%1</translation>
    </message>
    <message>
        <source>Error reading masternode configuration file: %1</source>
        <translation>讀取主節點設定檔發生錯誤：%1</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>%1 d</source>
        <translation>%1 天</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 小時</translation>
    </message>
    <message>
        <source>%1 m</source>
        <translation>%1 分</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>不適用</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 毫秒</translation>
    </message>
    <message>
        <source>None</source>
        <translation>無</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>關閉</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>中止</translation>
    </message>
</context>
<context>
    <name>QRImageWidget</name>
    <message>
        <source>&amp;Save Image...</source>
        <translation>儲存圖片(&amp;S)...</translation>
    </message>
    <message>
        <source>&amp;Copy Image</source>
        <translation>複製圖片(&amp;C)</translation>
    </message>
    <message>
        <source>Save QR Code</source>
        <translation>儲存 QR 碼</translation>
    </message>
    <message>
        <source>PNG Image (*.png)</source>
        <translation>PNG 圖片 (*.png)</translation>
    </message>
</context>
<context>
    <name>RPCConsole</name>
    <message>
        <source>Tools window</source>
        <translation>工具視窗</translation>
    </message>
    <message>
        <source>&amp;Information</source>
        <translation>資訊(&amp;I)</translation>
    </message>
    <message>
        <source>General</source>
        <translation>一般</translation>
    </message>
    <message>
        <source>Client name</source>
        <translation>客戶端名稱</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>不適用</translation>
    </message>
    <message>
        <source>Client version</source>
        <translation>客戶端版本</translation>
    </message>
    <message>
        <source>User Agent</source>
        <translation>使用者代理</translation>
    </message>
    <message>
        <source>Using BerkeleyDB version</source>
        <translation>使用的 BerkeleyDB 版本</translation>
    </message>
    <message>
        <source>Datadir</source>
        <translation>資料目錄</translation>
    </message>
    <message>
        <source>Startup time</source>
        <translation>啟動時間</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>網路</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名稱</translation>
    </message>
    <message>
        <source>Number of connections</source>
        <translation>連線數</translation>
    </message>
    <message>
        <source>Number of Masternodes</source>
        <translation>主節點數</translation>
    </message>
    <message>
        <source>Block chain</source>
        <translation>區塊鏈</translation>
    </message>
    <message>
        <source>Current number of blocks</source>
        <translation>目前區塊數</translation>
    </message>
    <message>
        <source>Last block time</source>
        <translation>上一區塊時間</translation>
    </message>
    <message>
        <source>Memory Pool</source>
        <translation>記憶體池</translation>
    </message>
    <message>
        <source>Debug log file</source>
        <translation>除錯紀錄檔</translation>
    </message>
    <message>
        <source>Open the Vesk Core debug log file from the current data directory. This can take a few seconds for large log files.</source>
        <translation>從目前資料目錄開啟 Vesk Core 除錯紀錄檔。紀錄檔較大時可能需要幾秒鐘。</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>開啟(&amp;O)</translation>
    </message>
    <message>
        <source>Current number of transactions</source>
        <translation>目前交易數</translation>
    </message>
    <message>
        <source>Memory usage</source>
        <translation>記憶體使用</translation>
    </message>
    <message>
        <source>&amp;Console</source>
        <translation>主控台(&amp;C)</translation>
    </message>
    <message>
        <source>Decrease font size</source>
        <translation>減小字型大小</translation>
    </message>
    <message>
        <source>Increase font size</source>
        <translation>增大字型大小</translation>
    </message>
    <message>
        <source>Ctrl+L</source>
        <translation>Ctrl+L</translation>
    </message>
    <message>
        <source>Clear console</source>
        <translation>清空主控台</translation>
    </message>
    <message>
        <source>&amp;Network Traffic</source>
        <translation>網路流量(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>清除(&amp;C)</translation>
    </message>
    <message>
        <source>Totals</source>
        <translation>總計</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>已接收</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>已傳送</translation>
    </message>
    <message>
        <source>&amp;Peers</source>
        <translation>節點(&amp;P)</translation>
    </message>
    <message>
        <source>Banned peers</source>
        <translation>已封鎖的節點</translation>
    </message>
    <message>
        <source>Select a peer to view detailed information.</source>
        <translation>選擇一個節點以檢視詳細資訊。</translation>
    </message>
    <message>
        <source>Whitelisted</source>
        <translation>白名單</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>Services</source>
        <translation>服務</translation>
    </message>
    <message>
        <source>Starting Block</source>
        <translation>起始區塊</translation>
    </message>
    <message>
        <source>Synced Headers</source>
        <translation>已同步區塊頭</translation>
    </message>
    <message>
        <source>Synced Blocks</source>
        <translation>已同步區塊</translation>
    </message>
    <message>
        <source>Ban Score</source>
        <translation>封鎖分數</translation>
    </message>
    <message>
        <source>Connection Time</source>
        <translation>連線時間</translation>
    </message>
    <message>
        <source>Last Send</source>
        <translation>最後傳送</translation>
    </message>
    <message>
        <source>Last Receive</source>
        <translation>最後接收</translation>
    </message>
    <message>
        <source>Ping Time</source>
        <translation>Ping 時間</translation>
    </message>
    <message>
        <source>Ping Wait</source>
        <translation>Ping 等待</translation>
    </message>
    <message>
        <source>The duration of a currently outstanding ping.</source>
        <translation>目前未完成的 ping 已持續的時間。</translation>
    </message>
    <message>
        <source>Min Ping</source>
        <translation>最小 Ping</translation>
    </message>
    <message>
        <source>Time Offset</source>
        <translation>時間偏移</translation>
    </message>
    <message>
        <source>&amp;Wallet Repair</source>
        <translation>錢包修復(&amp;W)</translation>
    </message>
    <message>
        <source>Salvage wallet</source>
        <translation>挽救錢包</translation>
    </message>
    <message>
        <source>Rescan blockchain files</source>
        <translation>重新掃描區塊鏈檔案</translation>
    </message>
    <message>
        <source>Recover transactions 1</source>
        <translation>恢復交易 1</translation>
    </message>
    <message>
        <source>Recover transactions 2</source>
        <translation>恢復交易 2</translation>
    </message>
    <message>
        <source>Upgrade wallet format</source>
        <translation>升級錢包格式</translation>
    </message>
    <message>
        <source>The buttons below will restart the wallet with command-line options to repair the wallet, fix issues with corrupt blockhain files or missing/obsolete transactions.</source>
        <translation>下面的按鈕將使用命令列選項重啟錢包，以修復錢包、修復損壞的區塊鏈檔案或丟失/過時的交易。</translation>
    </message>
    <message>
        <source>-salvagewallet: Attempt to recover private keys from a corrupt wallet.dat.</source>
        <translation>-salvagewallet：嘗試從損壞的 wallet.dat 中恢復私鑰。</translation>
    </message>
    <message>
        <source>-rescan: Rescan the block chain for missing wallet transactions.</source>
        <translation>-rescan：重新掃描區塊鏈以查詢丟失的錢包交易。</translation>
    </message>
    <message>
        <source>-zapwallettxes=1: Recover transactions from blockchain (keep meta-data, e.g. account owner).</source>
        <translation>-zapwallettxes=1：從區塊鏈恢復交易（保留元資料，例如帳戶所有者）。</translation>
    </message>
    <message>
        <source>-zapwallettxes=2: Recover transactions from blockchain (drop meta-data).</source>
        <translation>-zapwallettxes=2：從區塊鏈恢復交易（丟棄元資料）。</translation>
    </message>
    <message>
        <source>-upgradewallet: Upgrade wallet to latest format on startup. (Note: this is NOT an update of the wallet itself!)</source>
        <translation>-upgradewallet：啟動時將錢包升級到最新格式。（注意：這「不是」錢包程式本身的更新！）</translation>
    </message>
    <message>
        <source>Wallet repair options.</source>
        <translation>錢包修復選項。</translation>
    </message>
    <message>
        <source>Rebuild index</source>
        <translation>重建索引</translation>
    </message>
    <message>
        <source>-reindex: Rebuild block chain index from current blk000??.dat files.</source>
        <translation>-reindex：從目前的 blk000??.dat 檔案重建區塊鏈索引。</translation>
    </message>
    <message>
        <source>Wallet Path</source>
        <translation>錢包路徑</translation>
    </message>
    <message>
        <source>&amp;Disconnect</source>
        <translation>斷開連線(&amp;D)</translation>
    </message>
    <message>
        <source>1 &amp;hour</source>
        <translation>1 小時(&amp;H)</translation>
    </message>
    <message>
        <source>1 &amp;day</source>
        <translation>1 天(&amp;D)</translation>
    </message>
    <message>
        <source>1 &amp;week</source>
        <translation>1 週(&amp;W)</translation>
    </message>
    <message>
        <source>1 &amp;year</source>
        <translation>1 年(&amp;Y)</translation>
    </message>
    <message>
        <source>Ban for</source>
        <translation>封鎖時長</translation>
    </message>
    <message>
        <source>&amp;Unban</source>
        <translation>解除封鎖(&amp;U)</translation>
    </message>
    <message>
        <source>Welcome to the Vesk Core RPC console.</source>
        <translation>歡迎使用 Vesk Core RPC 主控台。</translation>
    </message>
    <message>
        <source>Use up and down arrows to navigate history, and &lt;b&gt;Ctrl-L&lt;/b&gt; to clear screen.</source>
        <translation>使用上下方向鍵瀏覽歷史紀錄，按 &lt;b&gt;Ctrl-L&lt;/b&gt; 清除畫面。</translation>
    </message>
    <message>
        <source>Type &lt;b&gt;help&lt;/b&gt; for an overview of available commands.</source>
        <translation>輸入 &lt;b&gt;help&lt;/b&gt; 檢視可用命令概覽。</translation>
    </message>
    <message>
        <source>In:</source>
        <translation>流入：</translation>
    </message>
    <message>
        <source>Out:</source>
        <translation>流出：</translation>
    </message>
    <message>
        <source>Network activity disabled</source>
        <translation>網路活動已停用</translation>
    </message>
    <message>
        <source>(node id: %1)</source>
        <translation>（節點 ID：%1）</translation>
    </message>
    <message>
        <source>via %1</source>
        <translation>經由 %1</translation>
    </message>
    <message>
        <source>never</source>
        <translation>從未</translation>
    </message>
    <message>
        <source>Inbound</source>
        <translation>傳入</translation>
    </message>
    <message>
        <source>Outbound</source>
        <translation>傳出</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
</context>
<context>
    <name>ReceiveCoinsDialog</name>
    <message>
        <source>Use this form to request payments. All fields are &lt;b&gt;optional&lt;/b&gt;.</source>
        <translation>使用此表單要求付款。所有欄位都是&lt;b&gt;可選的&lt;/b&gt;。</translation>
    </message>
    <message>
        <source>Assets</source>
        <translation>資產</translation>
    </message>
    <message>
        <source>An optional label to associate with the new receiving address.</source>
        <translation>與新收款位址關聯的可選標籤。</translation>
    </message>
    <message>
        <source>&amp;Label:</source>
        <translation>標籤(&amp;L)：</translation>
    </message>
    <message>
        <source>An optional amount to request. Leave this empty or zero to not request a specific amount.</source>
        <translation>可選的要求金額。留空或填零表示不要求特定金額。</translation>
    </message>
    <message>
        <source>&amp;Amount:</source>
        <translation>金額(&amp;A)：</translation>
    </message>
    <message>
        <source>An optional message to attach to the payment request, which will be displayed when the request is opened. Note: The message will not be sent with the payment over the Vesk network.</source>
        <translation>附加到付款要求的可選訊息，開啟要求時會顯示該訊息。注意：該訊息不會隨付款透過 Vesk 網路傳送。</translation>
    </message>
    <message>
        <source>&amp;Message:</source>
        <translation>訊息(&amp;M)：</translation>
    </message>
    <message>
        <source>An optional message to attach to the payment request, which will be displayed when the request is opened.&lt;br&gt;Note: The message will not be sent with the payment over the Vesk network.</source>
        <translation>附加到付款要求的可選訊息，開啟要求時會顯示該訊息。&lt;br&gt;注意：該訊息不會隨付款透過 Vesk 網路傳送。</translation>
    </message>
    <message>
        <source>Reuse one of the previously used receiving addresses.&lt;br&gt;Reusing addresses has security and privacy issues.&lt;br&gt;Do not use this unless re-generating a payment request made before.</source>
        <translation>重複使用以前用過的某個收款位址。&lt;br&gt;重複使用位址存在安全和隱私問題。&lt;br&gt;除非要重新產生以前的付款要求，否則請勿使用。</translation>
    </message>
    <message>
        <source>R&amp;euse an existing receiving address (not recommended)</source>
        <translation>重複使用現有的收款位址（不建議）(&amp;E)</translation>
    </message>
    <message>
        <source>Request Zaplock</source>
        <translation>要求 Zaplock</translation>
    </message>
    <message>
        <source>&amp;Request payment</source>
        <translation>要求付款(&amp;R)</translation>
    </message>
    <message>
        <source>Clear all fields of the form.</source>
        <translation>清除表單中的所有欄位。</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Requested payments history</source>
        <translation>付款要求歷史</translation>
    </message>
    <message>
        <source>Show the selected request (does the same as double clicking an entry)</source>
        <translation>顯示所選要求（與按兩下項目的效果相同）</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>顯示</translation>
    </message>
    <message>
        <source>Remove the selected entries from the list</source>
        <translation>從列表中移除所選項目</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>移除</translation>
    </message>
    <message>
        <source>Copy URI</source>
        <translation>複製 URI</translation>
    </message>
    <message>
        <source>Copy label</source>
        <translation>複製標籤</translation>
    </message>
    <message>
        <source>Copy message</source>
        <translation>複製訊息</translation>
    </message>
    <message>
        <source>Copy amount</source>
        <translation>複製金額</translation>
    </message>
    <message>
        <source>Maximum 30 characters</source>
        <translation>最多 30 個字元</translation>
    </message>
    <message>
        <source>Maximum 150 characters</source>
        <translation>最多 150 個字元</translation>
    </message>
    <message>
        <source>Receive</source>
        <translation>收款</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Label input too long</source>
        <translation>標籤輸入過長</translation>
    </message>
    <message>
        <source>Message input too long</source>
        <translation>訊息輸入過長</translation>
    </message>
    <message>
        <source>Please select asset</source>
        <translation>請選擇資產</translation>
    </message>
    <message>
        <source>Invalid asset name</source>
        <translation>無效的資產名稱</translation>
    </message>
    <message>
        <source>New key generation failed.</source>
        <translation>產生新金鑰失敗。</translation>
    </message>
</context>
<context>
    <name>ReceiveRequestDialog</name>
    <message>
        <source>Copy &amp;URI</source>
        <translation>複製 &amp;URI</translation>
    </message>
    <message>
        <source>&amp;Save Image...</source>
        <translation>儲存圖片(&amp;S)...</translation>
    </message>
    <message>
        <source>Copy &amp;Address</source>
        <translation>複製位址(&amp;A)</translation>
    </message>
    <message>
        <source>QR Code</source>
        <translation>QR 碼</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>關閉</translation>
    </message>
    <message>
        <source>Request payment to %1</source>
        <translation>要求向 %1 付款</translation>
    </message>
    <message>
        <source>Payment information</source>
        <translation>付款資訊</translation>
    </message>
    <message>
        <source>URI</source>
        <translation>URI</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>位址</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>金額</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>標籤</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>訊息</translation>
    </message>
    <message>
        <source>Zaplock</source>
        <translation>Zaplock</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Resulting URI too long, try to reduce the text for label / message.</source>
        <translation>產生的 URI 過長，請嘗試縮短標籤/訊息的文字。</translation>
    </message>
    <message>
        <source>Error encoding URI into QR Code.</source>
        <translation>將 URI 編碼為 QR 碼時發生錯誤。</translation>
    </message>
</context>
<context>
    <name>RecentRequestsTableModel</name>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>標籤</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>訊息</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>金額</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>（無標籤）</translation>
    </message>
    <message>
        <source>(no message)</source>
        <translation>（無訊息）</translation>
    </message>
    <message>
        <source>(no amount)</source>
        <translation>（無金額）</translation>
    </message>
</context>
<context>
    <name>RecordHistoryView</name>
    <message>
        <source>Abandon transaction</source>
        <translation>放棄交易</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>複製位址</translation>
    </message>
    <message>
        <source>Copy label</source>
        <translation>複製標籤</translation>
    </message>
    <message>
        <source>Copy amount</source>
        <translation>複製金額</translation>
    </message>
    <message>
        <source>Copy asset name</source>
        <translation>複製資產名稱</translation>
    </message>
    <message>
        <source>Copy transaction ID</source>
        <translation>複製交易 ID</translation>
    </message>
    <message>
        <source>Copy raw transaction</source>
        <translation>複製原始交易</translation>
    </message>
    <message>
        <source>Copy full transaction details</source>
        <translation>複製完整交易詳情</translation>
    </message>
    <message>
        <source>Edit label</source>
        <translation>編輯標籤</translation>
    </message>
    <message>
        <source>Show transaction details</source>
        <translation>顯示交易詳情</translation>
    </message>
    <message>
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>今天</translation>
    </message>
    <message>
        <source>This week</source>
        <translation>本週</translation>
    </message>
    <message>
        <source>This month</source>
        <translation>本月</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>上月</translation>
    </message>
    <message>
        <source>This year</source>
        <translation>今年</translation>
    </message>
    <message>
        <source>Range...</source>
        <translation>範圍...</translation>
    </message>
    <message>
        <source>Min amount</source>
        <translation>最小金額</translation>
    </message>
    <message>
        <source>Range:</source>
        <translation>範圍：</translation>
    </message>
    <message>
        <source>to</source>
        <translation>至</translation>
    </message>
    <message>
        <source>unreasonable date range</source>
        <translation>日期範圍不合理</translation>
    </message>
    <message>
        <source>Start date cannot be later than the end date.</source>
        <translation>開始日期不能晚於結束日期。</translation>
    </message>
    <message>
        <source>End date cannot be earlier than start date.</source>
        <translation>結束日期不能早於開始日期。</translation>
    </message>
    <message>
        <source>Comma separated file (*.csv)</source>
        <translation>逗號分隔檔案 (*.csv)</translation>
    </message>
    <message>
        <source>Exporting Failed</source>
        <translation>匯出失敗</translation>
    </message>
    <message>
        <source>Exporting Successful</source>
        <translation>匯出成功</translation>
    </message>
</context>
<context>
    <name>SendCoinsDialog</name>
    <message>
        <source>Confirm send assets</source>
        <translation>確認傳送資產</translation>
    </message>
    <message>
        <source>The payment request&apos;s amount %1 has more decimals than the asset %2 has (%3).</source>
        <translation>付款請求的金額 %1 的小數位數多於資產 %2 所允許的位數（%3）。</translation>
    </message>
    <message>
        <source>The custom transaction fee must be larger than 0. Set it in the Transaction Fee section, shown with %1 chosen, or choose the recommended fee there.</source>
        <translation>自訂交易手續費必須大於 0。請在「交易手續費」一欄中設定（選擇 %1 時顯示），或在那裡選擇建議的手續費。</translation>
    </message>
    <message>
        <source>The custom transaction fee must be larger than 0. Set it in the Transaction Fee section, or choose the recommended fee there.</source>
        <translation>自訂交易手續費必須大於 0。請在「交易手續費」一欄中設定，或在那裡選擇建議的手續費。</translation>
    </message>
    <message>
        <source>Send Coins</source>
        <translation>付款</translation>
    </message>
    <message>
        <source>Coin Control Features</source>
        <translation>幣控制功能</translation>
    </message>
    <message>
        <source>Inputs...</source>
        <translation>輸入...</translation>
    </message>
    <message>
        <source>automatically selected</source>
        <translation>自動選擇</translation>
    </message>
    <message>
        <source>Insufficient funds!</source>
        <translation>資金不足！</translation>
    </message>
    <message>
        <source>Quantity:</source>
        <translation>數量：</translation>
    </message>
    <message>
        <source>Bytes:</source>
        <translation>位元組：</translation>
    </message>
    <message>
        <source>Amount:</source>
        <translation>金額：</translation>
    </message>
    <message>
        <source>Dust:</source>
        <translation>粉塵：</translation>
    </message>
    <message>
        <source>Fee:</source>
        <translation>手續費：</translation>
    </message>
    <message>
        <source>After Fee:</source>
        <translation>扣除手續費後：</translation>
    </message>
    <message>
        <source>Change:</source>
        <translation>找零：</translation>
    </message>
    <message>
        <source>If this is activated, but the change address is empty or invalid, change will be sent to a newly generated address.</source>
        <translation>如果啟用此項，但找零位址是空的或無效，找零會送到新產生的位址。</translation>
    </message>
    <message>
        <source>Custom change address</source>
        <translation>自訂找零位址</translation>
    </message>
    <message>
        <source>Assets</source>
        <translation>資產</translation>
    </message>
    <message>
        <source>Transaction Fee:</source>
        <translation>交易手續費：</translation>
    </message>
    <message>
        <source>Choose...</source>
        <translation>選擇...</translation>
    </message>
    <message>
        <source>collapse fee-settings</source>
        <translation>摺疊手續費設定</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隱藏</translation>
    </message>
    <message>
        <source>Recommended:</source>
        <translation>建議：</translation>
    </message>
    <message>
        <source>(Smart fee not initialized yet. This usually takes a few blocks...)</source>
        <translation>（智慧手續費尚未初始化。這通常需要幾個區塊...）</translation>
    </message>
    <message>
        <source>Confirmation time:</source>
        <translation>確認時間：</translation>
    </message>
    <message>
        <source>normal</source>
        <translation>正常</translation>
    </message>
    <message>
        <source>fast</source>
        <translation>快速</translation>
    </message>
    <message>
        <source>Custom:</source>
        <translation>自訂：</translation>
    </message>
    <message>
        <source>If the custom fee is set to 1000 zells and the transaction is only 250 bytes, then &quot;per kilobyte&quot; only pays 250 zells in fee,&lt;br /&gt;while &quot;at least&quot; pays 1000 zells. For transactions bigger than a kilobyte both pay by kilobyte.</source>
        <translation>如果自訂手續費設為 1000 zell，而交易只有 250 位元組，則「每千位元組」只支付 250 zell 手續費，&lt;br /&gt;而「最少」支付 1000 zell。對於大於一千位元組的交易，兩者都按千位元組支付。</translation>
    </message>
    <message>
        <source>per kilobyte</source>
        <translation>每千位元組</translation>
    </message>
    <message>
        <source>If the custom fee is set to 1000 zells and the transaction is only 250 bytes, then &quot;per kilobyte&quot; only pays 250 zells in fee,&lt;br /&gt;while &quot;total at least&quot; pays 1000 zells. For transactions bigger than a kilobyte both pay by kilobyte.</source>
        <translation>如果自訂手續費設為 1000 zell，而交易只有 250 位元組，則「每千位元組」只支付 250 zell 手續費，&lt;br /&gt;而「總計最少」支付 1000 zell。對於大於一千位元組的交易，兩者都按千位元組支付。</translation>
    </message>
    <message>
        <source>total at least</source>
        <translation>總計最少</translation>
    </message>
    <message>
        <source>Paying only the minimum fee is just fine as long as there is less transaction volume than space in the blocks.&lt;br /&gt;But be aware that this can end up in a never confirming transaction once there is more demand for vesk transactions than the network can process.</source>
        <translation>只要交易量小於區塊空間，只支付最低手續費就完全沒問題。&lt;br /&gt;但請注意，一旦對 vesk 交易的需求超過網路的處理能力，這可能導致交易永遠無法確認。</translation>
    </message>
    <message>
        <source>(read the tooltip)</source>
        <translation>（請閱讀工具提示）</translation>
    </message>
    <message>
        <source>Send as zero-fee transaction if possible</source>
        <translation>儘可能以零手續費交易付款</translation>
    </message>
    <message>
        <source>(confirmation may take longer)</source>
        <translation>（確認可能需要更長時間）</translation>
    </message>
    <message>
        <source>Confirm the send action</source>
        <translation>確認付款操作</translation>
    </message>
    <message>
        <source>S&amp;end</source>
        <translation>付款(&amp;E)</translation>
    </message>
    <message>
        <source>Clear all fields of the form.</source>
        <translation>清除表單中的所有欄位。</translation>
    </message>
    <message>
        <source>Clear &amp;All</source>
        <translation>全部清除(&amp;A)</translation>
    </message>
    <message>
        <source>Send to multiple recipients at once</source>
        <translation>一次付款給多個收款人</translation>
    </message>
    <message>
        <source>Add &amp;Recipient</source>
        <translation>新增收款人(&amp;R)</translation>
    </message>
    <message>
        <source>Quelmix</source>
        <translation>Quelmix</translation>
    </message>
    <message>
        <source>Zaplock</source>
        <translation>Zaplock</translation>
    </message>
    <message>
        <source>Balance:</source>
        <translation>餘額：</translation>
    </message>
    <message>
        <source>Pay only the required fee of %1</source>
        <translation>只支付所需的手續費 %1</translation>
    </message>
    <message numerus="yes">
        <source>Estimated to begin confirmation within %n block(s).</source>
        <translation>
            <numerusform>預計在 %n 個區塊內開始確認。</numerusform>
        </translation>
    </message>
    <message>
        <source>Warning: Invalid Vesk address</source>
        <translation>警告：無效的 Vesk 位址</translation>
    </message>
    <message>
        <source>Warning: Unknown change address</source>
        <translation>警告：未知的找零位址</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>（無標籤）</translation>
    </message>
    <message>
        <source>Vesk Core</source>
        <translation>Vesk Core</translation>
    </message>
    <message>
        <source>Please select asset</source>
        <translation>請選擇資產</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Invalid asset name</source>
        <translation>無效的資產名稱</translation>
    </message>
    <message>
        <source>Can not use Quelmix or Zaplock if you create locked transaction</source>
        <translation>建立鎖定交易時不能使用 Quelmix 或 Zaplock</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>(quelmix requires this amount to be rounded up to the nearest %1).</source>
        <translation>（quelmix 要求此金額向上取整到最接近的 %1）。</translation>
    </message>
    <message>
        <source>using</source>
        <translation>使用</translation>
    </message>
    <message>
        <source>anonymous funds</source>
        <translation>匿名資金</translation>
    </message>
    <message>
        <source>any available funds (not anonymous)</source>
        <translation>任何可用資金（非匿名）</translation>
    </message>
    <message>
        <source>and Zaplock</source>
        <translation>和 Zaplock</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 至 %2</translation>
    </message>
    <message numerus="yes">
        <source>locked for %n month(s)</source>
        <translation>
            <numerusform>鎖定 %n 個月</numerusform>
        </translation>
    </message>
    <message>
        <source>Are you sure you want to send?</source>
        <translation>您確定要付款嗎？</translation>
    </message>
    <message>
        <source>are added as transaction fee</source>
        <translation>作為交易手續費新增</translation>
    </message>
    <message>
        <source>Total Amount = &lt;b&gt;%1&lt;/b&gt;&lt;br /&gt;= %2</source>
        <translation>總金額 = &lt;b&gt;%1&lt;/b&gt;&lt;br /&gt;= %2</translation>
    </message>
    <message>
        <source>Total Amount = &lt;b&gt;%1 %2&lt;/b&gt;&lt;br /&gt;</source>
        <translation>總金額 = &lt;b&gt;%1 %2&lt;/b&gt;&lt;br /&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;(%1 of %2 entries displayed)&lt;/b&gt;</source>
        <translation>&lt;b&gt;（顯示了 %2 個項目中的 %1 個）&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Confirm send coins</source>
        <translation>確認付款</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>The transaction was rejected! This might happen if some of the coins in your wallet were already spent, such as if you used a copy of wallet.dat and coins were spent in the copy but not marked as spent here.</source>
        <translation>交易被拒絕！如果您錢包中的某些幣已被花費，就可能發生這種情況，例如您使用了 wallet.dat 的副本，幣在副本中被花費，但在這裡沒有標記為已花費。</translation>
    </message>
    <message>
        <source>The amount to pay must be larger than 0.</source>
        <translation>付款金額必須大於 0。</translation>
    </message>
    <message>
        <source>The recipient address is not valid. Please recheck.</source>
        <translation>收款位址無效。請重新檢查。</translation>
    </message>
    <message>
        <source>The amount exceeds your balance.</source>
        <translation>金額超出您的餘額。</translation>
    </message>
    <message>
        <source>The total exceeds your balance when the %1 transaction fee is included.</source>
        <translation>加上 %1 的交易手續費後，總額超出您的餘額。</translation>
    </message>
    <message>
        <source>Duplicate address found: addresses should only be used once each.</source>
        <translation>發現重複的位址：每個位址只應使用一次。</translation>
    </message>
    <message>
        <source>Transaction creation failed!</source>
        <translation>交易建立失敗！</translation>
    </message>
    <message>
        <source>A fee higher than %1 is considered an absurdly high fee.</source>
        <translation>高於 %1 的手續費被視為過高的手續費。</translation>
    </message>
    <message>
        <source>Payment request expired.</source>
        <translation>付款要求已過期。</translation>
    </message>
    <message>
        <source>Wallet unavailable.</source>
        <translation>錢包不可用。</translation>
    </message>
    <message>
        <source>Invalid receiver&apos;s address.</source>
        <translation>無效的收款位址。</translation>
    </message>
    <message>
        <source>Get asset id fail.</source>
        <translation>取得資產 ID 失敗。</translation>
    </message>
    <message>
        <source>Invalid asset id.</source>
        <translation>無效的資產 ID。</translation>
    </message>
    <message>
        <source>Non-existent asset id.</source>
        <translation>不存在的資產 ID。</translation>
    </message>
    <message>
        <source>Amount out of range.</source>
        <translation>金額超出範圍。</translation>
    </message>
    <message>
        <source>Invalid asset amount.</source>
        <translation>無效的資產金額。</translation>
    </message>
    <message>
        <source>Invalid locked month (min: 0, max: 120).</source>
        <translation>無效的鎖定月數（最小：0，最大：120）。</translation>
    </message>
    <message>
        <source>Invalid remarks.</source>
        <translation>無效的備註。</translation>
    </message>
    <message>
        <source>Please enter the wallet passphrase with walletpassphrase first.</source>
        <translation>請先使用 walletpassphrase 輸入錢包密碼。</translation>
    </message>
    <message>
        <source>Peer-to-peer functionality missing or disabled.</source>
        <translation>點對點功能缺失或已停用。</translation>
    </message>
    <message>
        <source>Insufficient %1 funds.</source>
        <translation>%1 資金不足。</translation>
    </message>
    <message>
        <source>Insufficient asset funds.</source>
        <translation>資產資金不足。</translation>
    </message>
    <message>
        <source>This asset transaction create fail!</source>
        <translation>此資產交易建立失敗！</translation>
    </message>
    <message>
        <source>The transaction was rejected! The transaction (partial) amount has been sealed.</source>
        <translation>交易被拒絕！交易（部分）金額已被封存。</translation>
    </message>
    <message>
        <source>Copy quantity</source>
        <translation>複製數量</translation>
    </message>
    <message>
        <source>Copy amount</source>
        <translation>複製金額</translation>
    </message>
    <message>
        <source>Copy fee</source>
        <translation>複製手續費</translation>
    </message>
    <message>
        <source>Copy after fee</source>
        <translation>複製扣除手續費後金額</translation>
    </message>
    <message>
        <source>Copy bytes</source>
        <translation>複製位元組數</translation>
    </message>
    <message>
        <source>Copy dust</source>
        <translation>複製粉塵</translation>
    </message>
    <message>
        <source>Copy change</source>
        <translation>複製找零</translation>
    </message>
</context>
<context>
    <name>SendCoinsEntry</name>
    <message>
        <source>Pay &amp;To:</source>
        <translation>付給(&amp;T)：</translation>
    </message>
    <message>
        <source>The Vesk address to send the payment to</source>
        <translation>要付款到的 Vesk 位址</translation>
    </message>
    <message>
        <source>Choose previously used address</source>
        <translation>選擇以前用過的位址</translation>
    </message>
    <message>
        <source>Alt+A</source>
        <translation>Alt+A</translation>
    </message>
    <message>
        <source>Paste address from clipboard</source>
        <translation>從剪貼簿貼上位址</translation>
    </message>
    <message>
        <source>Alt+P</source>
        <translation>Alt+P</translation>
    </message>
    <message>
        <source>Remove this entry</source>
        <translation>移除此項目</translation>
    </message>
    <message>
        <source>&amp;Label:</source>
        <translation>標籤(&amp;L)：</translation>
    </message>
    <message>
        <source>Enter a label for this address to add it to the list of used addresses</source>
        <translation>為此位址輸入標籤，以將其新增到用過的位址列表中</translation>
    </message>
    <message>
        <source>A&amp;mount:</source>
        <translation>金額(&amp;M)：</translation>
    </message>
    <message>
        <source>The Vesk amount to send</source>
        <translation>要付款的 Vesk 金額</translation>
    </message>
    <message>
        <source>&amp;Locked Month:</source>
        <translation>鎖定月數(&amp;L)：</translation>
    </message>
    <message>
        <source>The locked month of transaction</source>
        <translation>交易的鎖定月數</translation>
    </message>
    <message>
        <source>If you want to send to someone with lock, you can check it</source>
        <translation>如果您要付款給某人並鎖定，可以勾選此項</translation>
    </message>
    <message>
        <source>&amp;Startup Lock</source>
        <translation>啟用鎖定(&amp;S)</translation>
    </message>
    <message>
        <source>The fee will be deducted from the amount being sent. The recipient will receive a lower amount of Vesk than you enter in the amount field. If multiple recipients are selected, the fee is split equally.</source>
        <translation>手續費將從付款金額中扣除。收款人收到的 Vesk 將少於您在金額欄位中輸入的數量。如果選擇了多個收款人，手續費將平均分攤。</translation>
    </message>
    <message>
        <source>S&amp;ubtract fee from amount</source>
        <translation>從金額中扣除手續費(&amp;U)</translation>
    </message>
    <message>
        <source>Memo:</source>
        <translation>備註：</translation>
    </message>
    <message>
        <source>The memo content will be written into the block chain, which everyone can see</source>
        <translation>備註內容將寫入區塊鏈，所有人都能看到</translation>
    </message>
    <message>
        <source>&amp;Message:</source>
        <translation>訊息(&amp;M)：</translation>
    </message>
    <message>
        <source>This is an unauthenticated payment request.</source>
        <translation>這是未經驗證的付款要求。</translation>
    </message>
    <message>
        <source>Pay To:</source>
        <translation>付給：</translation>
    </message>
    <message>
        <source>This is an authenticated payment request.</source>
        <translation>這是已驗證的付款要求。</translation>
    </message>
    <message>
        <source>Enter a label for this address to add it to your address book</source>
        <translation>為此位址輸入標籤，以將其新增到您的位址簿</translation>
    </message>
</context>
<context>
    <name>ShutdownWindow</name>
    <message>
        <source>Vesk Core is shutting down...</source>
        <translation>Vesk Core 正在關閉...</translation>
    </message>
    <message>
        <source>Do not shut down the computer until this window disappears.</source>
        <translation>在此視窗消失之前，請勿關閉電腦。</translation>
    </message>
</context>
<context>
    <name>SignVerifyMessageDialog</name>
    <message>
        <source>Signatures - Sign / Verify a Message</source>
        <translation>簽章 - 簽署/驗證訊息</translation>
    </message>
    <message>
        <source>&amp;Sign Message</source>
        <translation>簽署訊息(&amp;S)</translation>
    </message>
    <message>
        <source>You can sign messages/agreements with your addresses to prove you can receive Vesk sent to them. Be careful not to sign anything vague or random, as phishing attacks may try to trick you into signing your identity over to them. Only sign fully-detailed statements you agree to.</source>
        <translation>您可以用您的位址簽署訊息/協議，以證明您能收到付款至這些位址的 Vesk。注意不要簽署任何模糊或隨意的內容，因為網路釣魚攻擊可能會誘騙您用簽章交出您的身份。只簽署您同意的、內容完全詳細的聲明。</translation>
    </message>
    <message>
        <source>The Vesk address to sign the message with</source>
        <translation>用來簽署訊息的 Vesk 位址</translation>
    </message>
    <message>
        <source>Choose previously used address</source>
        <translation>選擇以前用過的位址</translation>
    </message>
    <message>
        <source>Alt+A</source>
        <translation>Alt+A</translation>
    </message>
    <message>
        <source>Paste address from clipboard</source>
        <translation>從剪貼簿貼上位址</translation>
    </message>
    <message>
        <source>Alt+P</source>
        <translation>Alt+P</translation>
    </message>
    <message>
        <source>Enter the message you want to sign here</source>
        <translation>在此輸入您要簽署的訊息</translation>
    </message>
    <message>
        <source>Signature</source>
        <translation>簽章</translation>
    </message>
    <message>
        <source>Copy the current signature to the system clipboard</source>
        <translation>將目前簽章複製到系統剪貼簿</translation>
    </message>
    <message>
        <source>Sign the message to prove you own this Vesk address</source>
        <translation>簽署訊息以證明您擁有此 Vesk 位址</translation>
    </message>
    <message>
        <source>Sign &amp;Message</source>
        <translation>簽署訊息(&amp;M)</translation>
    </message>
    <message>
        <source>Reset all sign message fields</source>
        <translation>重設所有簽署訊息欄位</translation>
    </message>
    <message>
        <source>Clear &amp;All</source>
        <translation>全部清除(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Verify Message</source>
        <translation>驗證訊息(&amp;V)</translation>
    </message>
    <message>
        <source>Enter the receiver&apos;s address, message (ensure you copy line breaks, spaces, tabs, etc. exactly) and signature below to verify the message. Be careful not to read more into the signature than what is in the signed message itself, to avoid being tricked by a man-in-the-middle attack. Note that this only proves the signing party receives with the address, it cannot prove sendership of any transaction!</source>
        <translation>請在下方輸入接收方位址、訊息（確保準確複製換行符、空格、製表符等）和簽章以驗證訊息。注意不要從簽章中解讀出比簽署訊息本身更多的內容，以免被中間人攻擊欺騙。請注意，這只能證明簽署方使用該位址接收，無法證明任何交易的傳送方！</translation>
    </message>
    <message>
        <source>The Vesk address the message was signed with</source>
        <translation>簽署訊息所用的 Vesk 位址</translation>
    </message>
    <message>
        <source>Verify the message to ensure it was signed with the specified Vesk address</source>
        <translation>驗證訊息以確保它是用指定的 Vesk 位址簽署的</translation>
    </message>
    <message>
        <source>Verify &amp;Message</source>
        <translation>驗證訊息(&amp;M)</translation>
    </message>
    <message>
        <source>Reset all verify message fields</source>
        <translation>重設所有驗證訊息欄位</translation>
    </message>
    <message>
        <source>The entered address is invalid.</source>
        <translation>輸入的位址無效。</translation>
    </message>
    <message>
        <source>Please check the address and try again.</source>
        <translation>請檢查位址後重試。</translation>
    </message>
    <message>
        <source>The entered address does not refer to a key.</source>
        <translation>輸入的位址沒有對應的金鑰。</translation>
    </message>
    <message>
        <source>Click &quot;Sign Message&quot; to generate signature</source>
        <translation>點一下「簽署訊息」產生簽章</translation>
    </message>
    <message>
        <source>Message to be signed</source>
        <translation>要簽署的訊息</translation>
    </message>
    <message>
        <source>Input message</source>
        <translation>輸入訊息</translation>
    </message>
    <message>
        <source>Input signature</source>
        <translation>輸入簽章</translation>
    </message>
    <message>
        <source>Wallet unlock was cancelled.</source>
        <translation>錢包解鎖已取消。</translation>
    </message>
    <message>
        <source>Private key for the entered address is not available.</source>
        <translation>無法取得輸入位址的私鑰。</translation>
    </message>
    <message>
        <source>Message signing failed.</source>
        <translation>訊息簽署失敗。</translation>
    </message>
    <message>
        <source>Message signed.</source>
        <translation>訊息已簽署。</translation>
    </message>
    <message>
        <source>The signature could not be decoded.</source>
        <translation>無法解碼簽章。</translation>
    </message>
    <message>
        <source>Please check the signature and try again.</source>
        <translation>請檢查簽章後重試。</translation>
    </message>
    <message>
        <source>The signature did not match the message digest.</source>
        <translation>簽章與訊息摘要不符。</translation>
    </message>
    <message>
        <source>Message verification failed.</source>
        <translation>訊息驗證失敗。</translation>
    </message>
    <message>
        <source>Message verified.</source>
        <translation>訊息已驗證。</translation>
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
    <message>
        <source>Vesk Core</source>
        <translation>Vesk Core</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>版本 %1</translation>
    </message>
    <message>
        <source>Copyright (C) 2017-2025 The Vesk Core developers</source>
        <translation>版權所有 (C) 2017-2025 Vesk Core 開發者</translation>
    </message>
    <message>
        <source>Distributed under the MIT software license</source>
        <translation>基於 MIT 軟體授權發布</translation>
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
    <message>
        <source>Minimize</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>還原</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>Close and exit</source>
        <translation>關閉並結束</translation>
    </message>
</context>
<context>
    <name>TrafficGraphWidget</name>
    <message>
        <source>KB/s</source>
        <translation>KB/s</translation>
    </message>
</context>
<context>
    <name>TransactionDesc</name>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Application Name</source>
        <translation>應用名稱</translation>
    </message>
    <message>
        <source>Application Dev Type</source>
        <translation>應用開發者種類</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>個人</translation>
    </message>
    <message>
        <source>Company</source>
        <translation>公司</translation>
    </message>
    <message>
        <source>Personal Name</source>
        <translation>個人名稱</translation>
    </message>
    <message>
        <source>Company Name</source>
        <translation>公司名稱</translation>
    </message>
    <message>
        <source>Application Web URL</source>
        <translation>應用網址</translation>
    </message>
    <message>
        <source>Application Logo URL</source>
        <translation>應用 Logo 網址</translation>
    </message>
    <message>
        <source>Application Cover URL</source>
        <translation>應用封面網址</translation>
    </message>
    <message>
        <source>Application Desc</source>
        <translation>應用描述</translation>
    </message>
    <message>
        <source>Application ID</source>
        <translation>應用 ID</translation>
    </message>
    <message>
        <source>Manager Address</source>
        <translation>管理者位址</translation>
    </message>
    <message>
        <source>Asset Name</source>
        <translation>資產名稱</translation>
    </message>
    <message>
        <source>Asset Short Name</source>
        <translation>資產簡稱</translation>
    </message>
    <message>
        <source>Assets Unit</source>
        <translation>資產單位</translation>
    </message>
    <message>
        <source>Assets Total Amount</source>
        <translation>資產總量</translation>
    </message>
    <message>
        <source>Assets First Issue Amount</source>
        <translation>資產首次發行量</translation>
    </message>
    <message>
        <source>Assets Actual Amount</source>
        <translation>資產實際數量</translation>
    </message>
    <message>
        <source>Assets Decimals</source>
        <translation>資產小數位數</translation>
    </message>
    <message>
        <source>Assets Desc</source>
        <translation>資產描述</translation>
    </message>
    <message>
        <source>Assets Remarks</source>
        <translation>資產備註</translation>
    </message>
    <message>
        <source>Add Assets Remarks</source>
        <translation>追加資產備註</translation>
    </message>
    <message>
        <source>Assets Destory</source>
        <translation>資產銷毀</translation>
    </message>
    <message>
        <source>Pay Candy</source>
        <translation>發放糖果</translation>
    </message>
    <message>
        <source>Assets Candy Amount</source>
        <translation>資產糖果數量</translation>
    </message>
    <message>
        <source>Assets Candy Expired</source>
        <translation>資產糖果過期</translation>
    </message>
    <message>
        <source>Assets ID</source>
        <translation>資產 ID</translation>
    </message>
    <message>
        <source>Add Assets ID</source>
        <translation>追加資產 ID</translation>
    </message>
    <message>
        <source>Add Assets Amount</source>
        <translation>追加資產數量</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>備註</translation>
    </message>
    <message>
        <source>Get Candy Amount</source>
        <translation>領取糖果數量</translation>
    </message>
    <message>
        <source>Get Candy Address</source>
        <translation>領取糖果位址</translation>
    </message>
    <message>
        <source>Candy Asset ID</source>
        <translation>糖果資產 ID</translation>
    </message>
    <message numerus="yes">
        <source>Open for %n more block(s)</source>
        <translation>
            <numerusform>在 %n 個區塊內開放</numerusform>
        </translation>
    </message>
    <message>
        <source>Open until %1</source>
        <translation>在 %1 之前開放</translation>
    </message>
    <message>
        <source>conflicted</source>
        <translation>有衝突</translation>
    </message>
    <message>
        <source>%1/offline</source>
        <translation>%1/離線</translation>
    </message>
    <message>
        <source>0/unconfirmed, %1</source>
        <translation>0/未確認，%1</translation>
    </message>
    <message>
        <source>in memory pool</source>
        <translation>在記憶體池中</translation>
    </message>
    <message>
        <source>not in memory pool</source>
        <translation>不在記憶體池中</translation>
    </message>
    <message>
        <source>abandoned</source>
        <translation>已放棄</translation>
    </message>
    <message>
        <source>%1 of %2 recommended confirmations</source>
        <translation>%1 / %2 個建議確認</translation>
    </message>
    <message>
        <source>%1 confirmations</source>
        <translation>%1 個確認</translation>
    </message>
    <message>
        <source>verified via Zaplock</source>
        <translation>已透過 Zaplock 驗證</translation>
    </message>
    <message>
        <source>Zaplock verification in progress - %1 of %2 signatures</source>
        <translation>Zaplock 驗證進行中 - 已有 %2 個簽名中的 %1 個</translation>
    </message>
    <message>
        <source>Zaplock verification failed</source>
        <translation>Zaplock 驗證失敗</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>狀態</translation>
    </message>
    <message>
        <source>has not been successfully broadcast yet</source>
        <translation>尚未成功廣播</translation>
    </message>
    <message numerus="yes">
        <source>, broadcast through %n node(s)</source>
        <translation>
            <numerusform>，已透過 %n 個節點廣播</numerusform>
        </translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>來源</translation>
    </message>
    <message>
        <source>Generated</source>
        <translation>產生</translation>
    </message>
    <message>
        <source>From</source>
        <translation>來自</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>own address</source>
        <translation>自己的位址</translation>
    </message>
    <message>
        <source>watch-only</source>
        <translation>僅觀察</translation>
    </message>
    <message>
        <source>To</source>
        <translation>到</translation>
    </message>
    <message>
        <source>label</source>
        <translation>標籤</translation>
    </message>
    <message numerus="yes">
        <source>matures in %n more block(s)</source>
        <translation>
            <numerusform>還需 %n 個區塊才能成熟</numerusform>
        </translation>
    </message>
    <message>
        <source>not accepted</source>
        <translation>未被接受</translation>
    </message>
    <message>
        <source>Credit</source>
        <translation>收入</translation>
    </message>
    <message>
        <source>Debit</source>
        <translation>支出</translation>
    </message>
    <message>
        <source>Total debit</source>
        <translation>總支出</translation>
    </message>
    <message>
        <source>Total credit</source>
        <translation>總收入</translation>
    </message>
    <message>
        <source>Transaction fee</source>
        <translation>交易手續費</translation>
    </message>
    <message>
        <source>Net amount</source>
        <translation>淨額</translation>
    </message>
    <message>
        <source>Locked amount</source>
        <translation>鎖定金額</translation>
    </message>
    <message>
        <source>Unlocked height</source>
        <translation>解鎖高度</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>訊息</translation>
    </message>
    <message>
        <source>Transaction ID</source>
        <translation>交易 ID</translation>
    </message>
    <message>
        <source>Transaction total size</source>
        <translation>交易總大小</translation>
    </message>
    <message>
        <source>Merchant</source>
        <translation>商家</translation>
    </message>
    <message>
        <source>Generated coins must mature %1 blocks before they can be spent. When you generated this block, it was broadcast to the network to be added to the block chain. If it fails to get into the chain, its state will change to &quot;not accepted&quot; and it won&apos;t be spendable. This may occasionally happen if another node generates a block within a few seconds of yours.</source>
        <translation>產生的幣必須經過 %1 個區塊才能成熟，之後才能花費。當您產生此區塊時，它被廣播到網路以加入區塊鏈。如果它未能進入區塊鏈，其狀態將變為「未被接受」，並且不可花費。如果另一個節點在您之後幾秒內也產生了區塊，偶爾會發生這種情況。</translation>
    </message>
    <message>
        <source>Debug information</source>
        <translation>除錯資訊</translation>
    </message>
    <message>
        <source>Transaction</source>
        <translation>交易</translation>
    </message>
    <message>
        <source>Inputs</source>
        <translation>輸入</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>金額</translation>
    </message>
    <message>
        <source>true</source>
        <translation>是</translation>
    </message>
    <message>
        <source>false</source>
        <translation>否</translation>
    </message>
</context>
<context>
    <name>TransactionDescDialog</name>
    <message>
        <source>Transaction details</source>
        <translation>交易詳情</translation>
    </message>
    <message>
        <source>This pane shows a detailed description of the transaction</source>
        <translation>此面板顯示交易的詳細描述</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>關閉</translation>
    </message>
</context>
<context>
    <name>TransactionTableModel</name>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>種類</translation>
    </message>
    <message>
        <source>Address / Label</source>
        <translation>位址/標籤</translation>
    </message>
    <message>
        <source>Assets name</source>
        <translation>資產名稱</translation>
    </message>
    <message>
        <source>Confirmed (%1 confirmations)</source>
        <translation>已確認（%1 個確認）</translation>
    </message>
    <message>
        <source>Open until %1</source>
        <translation>在 %1 之前開放</translation>
    </message>
    <message numerus="yes">
        <source>Open for %n more block(s)</source>
        <translation>
            <numerusform>在 %n 個區塊內開放</numerusform>
        </translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>離線</translation>
    </message>
    <message>
        <source>Unconfirmed</source>
        <translation>未確認</translation>
    </message>
    <message>
        <source>Confirming (%1 of %2 recommended confirmations)</source>
        <translation>確認中（已有建議的 %2 個確認中的 %1 個）</translation>
    </message>
    <message>
        <source>Conflicted</source>
        <translation>有衝突</translation>
    </message>
    <message>
        <source>Abandoned</source>
        <translation>已放棄</translation>
    </message>
    <message>
        <source>Immature (%1 confirmations, will be available after %2)</source>
        <translation>未成熟（%1 個確認，將在 %2 後可用）</translation>
    </message>
    <message>
        <source>This block was not received by any other nodes and will probably not be accepted!</source>
        <translation>此區塊未被其他任何節點接收，可能不會被接受！</translation>
    </message>
    <message>
        <source>Generated but not accepted</source>
        <translation>已產生但未被接受</translation>
    </message>
    <message>
        <source>Mined</source>
        <translation>挖礦所得</translation>
    </message>
    <message>
        <source>Sent to</source>
        <translation>付款給</translation>
    </message>
    <message>
        <source>Received with</source>
        <translation>收款</translation>
    </message>
    <message>
        <source>Received from</source>
        <translation>收款自</translation>
    </message>
    <message>
        <source>Payment to yourself</source>
        <translation>付款給自己</translation>
    </message>
    <message>
        <source>Received via Quelmix</source>
        <translation>透過 Quelmix 收款</translation>
    </message>
    <message>
        <source>Quelmix Denominate</source>
        <translation>Quelmix 分面額</translation>
    </message>
    <message>
        <source>Quelmix Collateral Payment</source>
        <translation>Quelmix 抵押金付款</translation>
    </message>
    <message>
        <source>Quelmix Make Collateral Inputs</source>
        <translation>Quelmix 產生抵押金輸入</translation>
    </message>
    <message>
        <source>Quelmix Create Denominations</source>
        <translation>Quelmix 建立面額</translation>
    </message>
    <message>
        <source>Quelmix</source>
        <translation>Quelmix</translation>
    </message>
    <message>
        <source>watch-only</source>
        <translation>僅觀察</translation>
    </message>
    <message>
        <source>(n/a)</source>
        <translation>（不適用）</translation>
    </message>
    <message>
        <source>First Distribute</source>
        <translation>首次分發</translation>
    </message>
    <message>
        <source>Add Distribute</source>
        <translation>追加分發</translation>
    </message>
    <message>
        <source>VESK</source>
        <translation>VESK</translation>
    </message>
    <message>
        <source>Invalid: Conflicted</source>
        <translation>無效：有衝突</translation>
    </message>
    <message>
        <source>Locking</source>
        <translation>鎖定中</translation>
    </message>
    <message>
        <source>Unlocked</source>
        <translation>已解鎖</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>（無標籤）</translation>
    </message>
    <message>
        <source>Transaction status. Hover over this field to show number of confirmations.</source>
        <translation>交易狀態。將滑鼠懸停在此欄位上可顯示確認數。</translation>
    </message>
    <message>
        <source>Whether or not a watch-only address is involved in this transaction.</source>
        <translation>此交易是否涉及僅觀察位址。</translation>
    </message>
    <message>
        <source>Date and time that the transaction was received.</source>
        <translation>收到交易的日期和時間。</translation>
    </message>
    <message>
        <source>Type of transaction.</source>
        <translation>交易種類。</translation>
    </message>
    <message>
        <source>User-defined intent/purpose of the transaction.</source>
        <translation>使用者定義的交易意圖/用途。</translation>
    </message>
    <message>
        <source>Amount removed from or added to balance.</source>
        <translation>從餘額中扣除或加入餘額的金額。</translation>
    </message>
</context>
<context>
    <name>TransactionView</name>
    <message>
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>Most Common</source>
        <translation>最常用</translation>
    </message>
    <message>
        <source>Received with</source>
        <translation>收款</translation>
    </message>
    <message>
        <source>Sent to</source>
        <translation>付款給</translation>
    </message>
    <message>
        <source>Quelmix</source>
        <translation>Quelmix</translation>
    </message>
    <message>
        <source>Quelmix Make Collateral Inputs</source>
        <translation>Quelmix 產生抵押金輸入</translation>
    </message>
    <message>
        <source>Quelmix Create Denominations</source>
        <translation>Quelmix 建立面額</translation>
    </message>
    <message>
        <source>Quelmix Denominate</source>
        <translation>Quelmix 分面額</translation>
    </message>
    <message>
        <source>Quelmix Collateral Payment</source>
        <translation>Quelmix 抵押金付款</translation>
    </message>
    <message>
        <source>To yourself</source>
        <translation>給自己</translation>
    </message>
    <message>
        <source>Mined</source>
        <translation>挖礦所得</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>其他</translation>
    </message>
    <message>
        <source>Enter address or label to search</source>
        <translation>輸入位址或標籤進行搜尋</translation>
    </message>
    <message>
        <source>Enter assets name to search</source>
        <translation>搜尋資產名稱</translation>
    </message>
    <message>
        <source>Export Transaction History</source>
        <translation>匯出交易紀錄</translation>
    </message>
    <message>
        <source>There was an error trying to save the transaction history to %1: %2.</source>
        <translation>嘗試將交易紀錄儲存到 %1 時發生錯誤：%2。</translation>
    </message>
    <message>
        <source>The transaction history was successfully saved to %1.</source>
        <translation>交易紀錄已成功儲存到 %1。</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>已確認</translation>
    </message>
    <message>
        <source>Watch-only</source>
        <translation>僅觀察</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>種類</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>標籤</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>位址</translation>
    </message>
    <message>
        <source>Asset Name</source>
        <translation>資產名稱</translation>
    </message>
    <message>
        <source>Transaction ID</source>
        <translation>交易 ID</translation>
    </message>
</context>
<context>
    <name>UnitDisplayStatusBarControl</name>
    <message>
        <source>Unit to show amounts in. Click to select another unit.</source>
        <translation>顯示金額的單位。點一下選擇其他單位。</translation>
    </message>
</context>
<context>
    <name>WalletFrame</name>
    <message>
        <source>No wallet has been loaded.</source>
        <translation>未載入錢包。</translation>
    </message>
    <message>
        <source>Overview</source>
        <translation>總覽</translation>
    </message>
    <message>
        <source>Transactions</source>
        <translation>交易紀錄</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>鎖定</translation>
    </message>
    <message>
        <source>Assets</source>
        <translation>資產</translation>
    </message>
    <message>
        <source>Applications</source>
        <translation>應用</translation>
    </message>
    <message>
        <source>Candy</source>
        <translation>糖果</translation>
    </message>
    <message>
        <source>Masternodes</source>
        <translation>主節點</translation>
    </message>
    <message>
        <source>Receive</source>
        <translation>收款</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>付款</translation>
    </message>
</context>
<context>
    <name>WalletModel</name>
    <message>
        <source>Zaplock doesn&apos;t support sending high values of transaction inputs yet. Values of transaction inputs are currently limited to %1.</source>
        <translation>Zaplock 尚不支援傳送大額交易輸入。交易輸入的金額目前限制為 %1。</translation>
    </message>
    <message>
        <source>Send Coins</source>
        <translation>付款</translation>
    </message>
    <message>
        <source>Used way too many inputs (&gt;%1) for this Zaplock transaction, fees could be huge.</source>
        <translation>此 Zaplock 交易使用的輸入太多（&gt;%1），手續費可能非常高。</translation>
    </message>
</context>
<context>
    <name>WalletView</name>
    <message>
        <source>Only display %1 recent record</source>
        <translation>僅顯示最近 %1 筆紀錄</translation>
    </message>
    <message>
        <source>Selected amount:</source>
        <translation>所選金額：</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>匯出(&amp;E)</translation>
    </message>
    <message>
        <source>Export the data in the current tab to a file</source>
        <translation>將目前分頁中的資料匯出到檔案</translation>
    </message>
    <message>
        <source>Backup Wallet</source>
        <translation>備份錢包</translation>
    </message>
    <message>
        <source>Wallet Data (*.dat)</source>
        <translation>錢包資料 (*.dat)</translation>
    </message>
    <message>
        <source>Backup Successful</source>
        <translation>備份成功</translation>
    </message>
    <message>
        <source>The wallet data was successfully saved to %1.</source>
        <translation>錢包資料已成功儲存到 %1。</translation>
    </message>
    <message>
        <source>Backup Failed</source>
        <translation>備份失敗</translation>
    </message>
    <message>
        <source>There was an error trying to save the wallet data to %1: %2.</source>
        <translation>嘗試將錢包資料儲存到 %1 時發生錯誤：%2。</translation>
    </message>
    <message>
        <source>the wallet is not open</source>
        <translation>錢包未開啟</translation>
    </message>
</context>
<context>
    <name>vesk-core</name>
    <message>
        <source>the size of wallet file %s cannot be read: %s</source>
        <translation>無法讀取錢包檔案 %s 的大小：%s</translation>
    </message>
    <message>
        <source>the free space in %s cannot be read: %s</source>
        <translation>無法讀取 %s 的可用空間：%s</translation>
    </message>
    <message>
        <source>Warning: the pages of wallet file %s are dated in a database log that is gone (a copy of a running wallet&apos;s file, or a database folder removed): a change held only in that log is not in the file.</source>
        <translation>警告：錢包檔案 %s 的頁面標註的日期屬於一個已不存在的資料庫日誌（正在執行的錢包檔案的副本，或已刪除的 database 資料夾）：僅保存在該日誌中的更改不在此檔案中。</translation>
    </message>
    <message>
        <source>Wallet file %s still holds secrets in the clear (private keys, or the master key under the former passphrase) on its freed pages and in its database log: its rebuild failed (%s). Free space in %s (about %u MB), then restart the node: the start rebuilds the file before it copies or loads it. Until a rebuild succeeds, no copy of the wallet is made.</source>
        <translation>錢包檔案 %s 的已釋放頁面及其資料庫日誌中仍以明文保存著機密（私鑰，或舊密碼下的主金鑰）：其重建失敗（%s）。請在 %s 釋放空間（約 %u MB），然後重新啟動節點：啟動時會在複製或載入該檔案之前重建它。在重建成功之前，不會製作錢包的任何副本。</translation>
    </message>
    <message>
        <source>Wallet file %s still holds secrets in the clear (private keys, or the master key under the former passphrase) on its freed pages and in its database log: its rebuild failed (%s). Check the disk that holds %s, then restart the node: the start rebuilds the file before it copies or loads it. Until a rebuild succeeds, no copy of the wallet is made.</source>
        <translation>錢包檔案 %s 的已釋放頁面及其資料庫日誌中仍以明文保存著機密（私鑰，或舊密碼下的主金鑰）：其重建失敗（%s）。請檢查保存 %s 的磁碟，然後重新啟動節點：啟動時會在複製或載入該檔案之前重建它。在重建成功之前，不會製作錢包的任何副本。</translation>
    </message>
    <message>
        <source>Wallet file %s could not be read to be checked (%s); it is left as it was. Check the disk that holds %s, then restart the node.</source>
        <translation>無法讀取錢包檔案 %s 以進行檢查（%s）；它保持原樣。請檢查保存 %s 的磁碟，然後重新啟動節點。</translation>
    </message>
    <message>
        <source>Error: the RPC authentication cookie cannot be written (%s): the RPC server cannot start.</source>
        <translation>錯誤：無法寫入 RPC 驗證 cookie（%s）：RPC 伺服器無法啟動。</translation>
    </message>
    <message>
        <source>Wallet file %s is due for a rebuild: until it is done, it holds in the clear the secrets its encryption or passphrase change replaced, and no copy of it is made.</source>
        <translation>錢包檔案 %s 需要重建：在完成之前，它以明文保存著其加密或密碼更改所取代的機密，且不會製作它的任何副本。</translation>
    </message>
    <message>
        <source>The file is read as it is, and the wallet&apos;s transactions are looked for again on the chain. The file as it was found is kept as %s in %s.</source>
        <translation>檔案按原樣讀取，並將在區塊鏈上重新尋找錢包的交易。檔案的原始狀態已保存為 %s，位於 %s。</translation>
    </message>
    <message>
        <source>The damaged file was encrypted, and its pages may still hold the plain secrets that the encryption replaced: the copy kept is not the file as it was but a new file of its records that could be read, without those secrets.</source>
        <translation>損壞的檔案曾被加密，其頁面可能仍保存著加密所取代的明文機密：保留的副本不是檔案的原樣，而是由其可讀取的記錄組成的新檔案，不含這些機密。</translation>
    </message>
    <message>
        <source>A payment the wallet made that was not yet in a block cannot be found on the chain: if one is missing, the coins it spent show as unspent, though peers may still put it in a block, and a new payment with those coins then conflicts with it (only one of the two confirms). Restore a backup made after that payment, or, once it is in a block, restart with -rescan to find it.</source>
        <translation>錢包所做的尚未進入區塊的付款無法在區塊鏈上找到：如果缺少某筆這樣的付款，它所花費的幣會顯示為未花費，但其他節點仍可能把它打包進區塊，此時用這些幣進行的新付款會與它衝突（兩者只有一筆能被確認）。請還原在該付款之後製作的備份，或者在它進入區塊後使用 -rescan 重新啟動以找到它。</translation>
    </message>
    <message>
        <source>It held in the clear secrets its encryption or passphrase change replaced: it is rebuilt from its live records before anything copies or loads it, and no copy of it as found is kept. The wallet&apos;s transactions are looked for again on the chain.</source>
        <translation>該檔案以明文保存著其加密或密碼更改所取代的機密：在任何複製或載入之前，將以其有效記錄重建它，且不保留其原始狀態的副本。將在區塊鏈上重新尋找錢包的交易。</translation>
    </message>
    <message>
        <source>-salvagewallet keeps a copy of wallet file %s as it is, and none is made now: %s</source>
        <translation>-salvagewallet 會按原樣保留錢包檔案 %s 的副本，而現在不會製作任何副本：%s</translation>
    </message>
    <message>
        <source>%s has %u KiB free, and the rewrite of wallet file %s that clears the former secrets needs about %u KiB: free space there and try again</source>
        <translation>%s 僅有 %u KiB 可用空間，而清除舊機密的錢包檔案 %s 重寫約需 %u KiB：請在該處釋放空間後重試</translation>
    </message>
    <message>
        <source>Warning: the pages of wallet file %s are dated in a database log that is gone (a copy of a running wallet&apos;s file, or a database folder removed): a change held only in that log is not in the file. The file is read as it is, and the wallet&apos;s transactions are looked for again on the chain. The file as it was found is kept as %s in %s.</source>
        <translation>警告：錢包檔案 %s 的頁面標註的日期屬於一個已不存在的資料庫日誌（正在執行的錢包檔案的副本，或已刪除的 database 資料夾）：僅保存在該日誌中的變更不在此檔案中。檔案按原樣讀取，並將在區塊鏈上重新尋找錢包的交易。檔案的原始狀態已保存為 %s，位於 %s。</translation>
    </message>
    <message>
        <source>the start checks the one put back, and rebuilds it from the records that still read when it is damaged</source>
        <translation>啟動時會檢查放回的副本，如已損壞，則用仍可讀取的記錄將其重建</translation>
    </message>
    <message>
        <source>the newest backup that passes the check is %s</source>
        <translation>通過檢查的最新備份是 %s</translation>
    </message>
    <message>
        <source>Wallet file %s is %s, and copies of it are kept: %s. A new wallet, with new keys, is not made over them. Put the copy that holds your keys back as %s (%s). To start a new wallet instead, move all of these copies out of their folders.</source>
        <translation>錢包檔案 %s %s，而它的副本仍被保留：%s。不會在這些副本之上建立帶有新金鑰的新錢包。請將保存您金鑰的副本放回為 %s（%s）。若要改為建立新錢包，請將所有這些副本移出它們所在的資料夾。</translation>
    </message>
    <message>
        <source>Unable to locate enough Quelmix denominated funds for this transaction.</source>
        <translation>無法找到足夠的 Quelmix 面額化資金來完成此交易。</translation>
    </message>
    <message>
        <source>Quelmix uses exact denominated amounts to send funds, you might simply need to anonymize some more coins.</source>
        <translation>Quelmix 使用精確的面額金額發送資金，您可能只需要再匿名化一些幣。</translation>
    </message>
    <message>
        <source>Quelmix is idle.</source>
        <translation>Quelmix 閒置中。</translation>
    </message>
    <message>
        <source>Submitted to masternode, waiting in queue %s</source>
        <translation>已提交至主節點，正在佇列中等待 %s</translation>
    </message>
    <message>
        <source>Quelmix request complete:</source>
        <translation>Quelmix 請求完成：</translation>
    </message>
    <message>
        <source>Your transaction was accepted into the pool!</source>
        <translation>您的交易已被混合池接受！</translation>
    </message>
    <message>
        <source>Submitted following entries to masternode: %u / %d</source>
        <translation>已向主節點提交以下條目：%u / %d</translation>
    </message>
    <message>
        <source>Submitted to masternode, waiting for more entries ( %u / %d ) %s</source>
        <translation>已提交至主節點，正在等待更多條目（%u / %d）%s</translation>
    </message>
    <message>
        <source>Found enough users, signing ...</source>
        <translation>已找到足夠的使用者，正在簽署...</translation>
    </message>
    <message>
        <source>Found enough users, signing ( waiting %s )</source>
        <translation>已找到足夠的使用者，正在簽署（等待 %s）</translation>
    </message>
    <message>
        <source>Quelmix request incomplete:</source>
        <translation>Quelmix 請求未完成：</translation>
    </message>
    <message>
        <source>Will retry...</source>
        <translation>將重試...</translation>
    </message>
    <message>
        <source>Unknown state: id = %u</source>
        <translation>未知狀態：id = %u</translation>
    </message>
    <message>
        <source>The pool refused the mixing transaction (%s), waiting for the next block.</source>
        <translation>記憶體池拒絕了混合交易（%s），正在等待下一個區塊。</translation>
    </message>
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
    <message>
        <source>RPC does not listen on %s: clients that ask that address do not reach this node</source>
        <translation>RPC 未在 %s 上監聽：存取該位址的用戶端連不到本節點</translation>
    </message>
    <message>
        <source>-par=%s is outside 1 to %d script-check threads; using %d</source>
        <translation>-par=%s 超出 1 到 %d 個腳本檢查執行緒的範圍；使用 %d</translation>
    </message>
    <message>
        <source>%s=%s is outside %d to %d %s; using %d</source>
        <translation>%s=%s 超出 %d 到 %d %s的範圍；使用 %d</translation>
    </message>
    <message>
        <source>MiB of database cache</source>
        <translation>MiB 資料庫快取</translation>
    </message>
    <message>
        <source>bytes of debug log</source>
        <translation>位元組除錯紀錄</translation>
    </message>
    <message>
        <source>keys in each pool</source>
        <translation>個金鑰（每個金鑰池）</translation>
    </message>
    <message>
        <source>automatic backups</source>
        <translation>個自動備份</translation>
    </message>
    <message>
        <source>-debug=%s names no debug category; it turns nothing on</source>
        <translation>-debug=%s 不是任何除錯類別；它不會開啟任何項目</translation>
    </message>
    <message>
        <source>The data directory %s is in use by another Vesk Core process; waiting up to %d seconds for it to be free.</source>
        <translation>資料目錄 %s 正被另一個 Vesk Core 行程使用；最多等待 %d 秒，直到它空閒。</translation>
    </message>
    <message>
        <source>The cache file %s was damaged and has been moved to %s; the node starts with an empty cache and fills it again from its peers.</source>
        <translation>快取檔案 %s 已損壞，已移至 %s；節點以空快取啟動，並從其對等節點重新填充。</translation>
    </message>
    <message>
        <source>Analyzing transactions,please wait...</source>
        <translation>正在分析交易，請稍候...</translation>
    </message>
    <message>
        <source>Cannot listen for RPC on %s (is another node using the port? -rpcport and -rpcbind choose others)</source>
        <translation>無法在 %s 上監聽 RPC（是否有其他節點在使用該連接埠？可用 -rpcport 和 -rpcbind 另選）</translation>
    </message>
    <message>
        <source>Error initializing block database</source>
        <translation>初始化區塊資料庫出錯</translation>
    </message>
    <message>
        <source>Importing...</source>
        <translation>正在匯入...</translation>
    </message>
    <message>
        <source>Invalid port in -rpcbind: &apos;%s&apos; (valid ports are 1 to 65535)</source>
        <translation>-rpcbind 中的連接埠無效：&apos;%s&apos;（有效連接埠為 1 到 65535）</translation>
    </message>
    <message>
        <source>Invalid port specified in -rpcport: &apos;%s&apos; (valid ports are 1 to 65535)</source>
        <translation>-rpcport 指定的連接埠無效：&apos;%s&apos;（有效連接埠為 1 到 65535）</translation>
    </message>
    <message>
        <source>Loading block index...</source>
        <translation>正在載入區塊索引...</translation>
    </message>
    <message>
        <source>Loading wallet...</source>
        <translation>正在載入錢包...</translation>
    </message>
    <message>
        <source>Loading wallet... (%3.2f %%)</source>
        <translation>正在載入錢包...（%3.2f %%）</translation>
    </message>
    <message>
        <source>Rescanning...</source>
        <translation>正在重新掃描...</translation>
    </message>
    <message>
        <source>Unable to bind to %s on this computer (bind returned error %s)</source>
        <translation>無法在本機綁定 %s（綁定傳回錯誤 %s）</translation>
    </message>
    <message>
        <source>Unable to bind to %s on this computer. Vesk Core is probably already running.</source>
        <translation>無法在本機綁定 %s。Vesk Core 可能已在執行。</translation>
    </message>
    <message>
        <source>Verifying blocks...</source>
        <translation>正在驗證區塊...</translation>
    </message>
    <message>
        <source>Synchroning blockchain...</source>
        <translation>正在同步區塊鏈...</translation>
    </message>
    <message>
        <source>Synchronization pending...</source>
        <translation>同步等待中...</translation>
    </message>
    <message>
        <source>Synchronizing masternodes...</source>
        <translation>正在同步主節點...</translation>
    </message>
    <message>
        <source>Synchronizing masternode payments...</source>
        <translation>正在同步主節點支付...</translation>
    </message>
    <message>
        <source>Synchronizing governance objects...</source>
        <translation>正在同步治理物件...</translation>
    </message>
    <message>
        <source>Synchronization finished</source>
        <translation>同步完成</translation>
    </message>
    <message>
        <source>Synchronization failed</source>
        <translation>同步失敗</translation>
    </message>
    <message>
        <source>; the master key was read from a page no longer in use: it opens with the passphrase the wallet had when that page was written, which may be one it had before its passphrase was last changed</source>
        <translation>；主金鑰讀自一個已不再使用的頁面：它用寫入該頁面時錢包所設的密碼開啟，這可能是錢包上次變更密碼之前的密碼</translation>
    </message>
    <message>
        <source>If the wallet was never encrypted, restore the backup by hand: stop the node, move %s away and copy %s in its place (the damaged file holds no private key the backup lacks). If it was encrypted, restore a backup made after its encryption, or restore that one and encrypt the wallet again.</source>
        <translation>如果該錢包從未加密過，請手動恢復備份：停止節點，將 %s 移走，並把 %s 複製到它的位置（損壞的檔案中沒有備份所缺的私鑰）。如果它曾加密過，請恢復一個加密之後製作的備份，或者恢復這個備份後重新加密錢包。</translation>
    </message>
    <message>
        <source>The backup %s is this wallet's, from before its encryption, and holds every key of it in the clear: restore it (stop the node, move %s away and copy the backup in its place), then encrypt the wallet again, and keep that backup as safe as the passphrase, or remove it.</source>
        <translation>備份 %s 是本錢包加密之前的備份，以明文保存了它的每一個金鑰：請恢復它（停止節點，將 %s 移走，並把該備份複製到它的位置），然後重新加密錢包，並像保管密碼一樣妥善保管該備份，或將其刪除。</translation>
    </message>
    <message>
        <source>Wallet file %s is damaged, and nothing left in it shows whether the wallet was encrypted: no master key, encrypted record or key in the clear reads. Its backup %s holds the wallet's keys in the clear: rebuilt from it, a wallet that was encrypted would come back with its keys in the clear and no passphrase asked.</source>
        <translation>錢包檔案 %s 已損壞，其中剩下的內容無法表明該錢包是否加密過：主金鑰、加密記錄和明文金鑰都無法讀取。它的備份 %s 以明文保存了錢包的金鑰：若據此重建，一個曾加密的錢包將以明文金鑰恢復，且不再要求輸入密碼。</translation>
    </message>
    <message>
        <source>Restore by hand the one that is this wallet's: stop the node, move %s away and copy that backup in its place.</source>
        <translation>請手動恢復其中屬於本錢包的那個備份：停止節點，將 %s 移走，並把該備份複製到它的位置。</translation>
    </message>
    <message>
        <source>Nothing left of it can show which of its backups is its own: %s. Restore by hand the one that is this wallet's: stop the node, move %s away and copy that backup in its place.</source>
        <translation>它剩下的內容已無法表明哪一個備份是它自己的：%s。請手動恢復屬於本錢包的那一個：停止節點，將 %s 移走，並把該備份複製到它的位置。</translation>
    </message>
    <message>
        <source>Wallet file %s is damaged, and what is left of it cannot show which of its backups is its own: %s. Taken by its date, another wallet's backup would put that wallet's keys, HD chain or master key in place of this one's; passed over, the wallet's own would lose the keys only it holds.</source>
        <translation>錢包檔案 %s 已損壞，其中剩下的內容無法表明哪一個備份是它自己的：%s。若按日期選取，另一個錢包的備份會用那個錢包的金鑰、HD 鏈或主金鑰取代本錢包的；若跳過，本錢包自己的備份會遺失只有它保存的金鑰。</translation>
    </message>
    <message>
        <source> (%u of them derived again from the HD chain)</source>
        <translation>（其中 %u 個由 HD 鏈重新派生）</translation>
    </message>
    <message>
        <source> (the master key opens with the passphrase the wallet had when the backup was made)</source>
        <translation>（主金鑰用備份時錢包所用的密碼解鎖）</translation>
    </message>
    <message>
        <source> Its newest backup was made before the wallet was encrypted: the backup&apos;s keys, in the clear, were not put into the encrypted file.</source>
        <translation> 它最新的備份是在錢包加密之前做的：備份中的金鑰是明文，未放入加密的檔案。</translation>
    </message>
    <message>
        <source> taken from the backup %s</source>
        <translation> 取自備份 %s</translation>
    </message>
    <message>
        <source>%u keys</source>
        <translation>%u 個金鑰</translation>
    </message>
    <message>
        <source>, %u address book entries</source>
        <translation>、%u 個地址簿條目</translation>
    </message>
    <message>
        <source>, %u transactions and %u address book entries</source>
        <translation>、%u 筆交易和 %u 個地址簿條目</translation>
    </message>
    <message>
        <source>, the HD chain</source>
        <translation>、HD 鏈</translation>
    </message>
    <message>
        <source>, the HD chain and its counters</source>
        <translation>、HD 鏈及其計數器</translation>
    </message>
    <message>
        <source>, the master key</source>
        <translation>、主金鑰</translation>
    </message>
    <message>
        <source>; %u key pool entries whose keys were lost were left out</source>
        <translation>；%u 個金鑰已丟失的金鑰池條目被略去</translation>
    </message>
    <message>
        <source>; %u keys</source>
        <translation>；%u 個金鑰</translation>
    </message>
    <message>
        <source>; %u keys of the backup, made before the wallet was encrypted, were not taken: they would be in the clear</source>
        <translation>；備份中的 %u 個金鑰（在錢包加密之前備份）未被取用：它們會以明文存放</translation>
    </message>
    <message>
        <source>; LOST: the HD chain, the seed of the wallet&apos;s own keys, and with it %u keys derived from it, which were left out. The coins paid to the HD chain&apos;s addresses cannot be spent from this file: the newest backup that holds the HD chain, or the wallet&apos;s 24-word phrase given with -mnemonic to a new wallet file, restores them. New addresses are plain keys, kept only in this file and its backups</source>
        <translation>；已丟失：HD 鏈（錢包自身金鑰的種子），以及由它派生的 %u 個金鑰，它們已被略去。支付到 HD 鏈地址的幣無法從此檔案花費：含有 HD 鏈的最新備份，或用 -mnemonic 把錢包的 24 個助記詞交給一個新的錢包檔案，可以恢復它們。新地址為普通金鑰，只儲存在此檔案及其備份中</translation>
    </message>
    <message>
        <source>; no backup of this wallet that passes the check was found to complete it from: keys on the damaged pages are lost</source>
        <translation>；沒有找到通過檢查、可用來補全它的此錢包備份：損壞頁面上的金鑰已丟失</translation>
    </message>
    <message>
        <source>; the key dates that survive name %u keys the file does not hold (those of the HD chain among them come back at the first unlock): %s</source>
        <translation>；留存的金鑰日期記錄指出 %u 個檔案中沒有的金鑰（其中屬於 HD 鏈的將在首次解鎖時恢復）：%s</translation>
    </message>
    <message>
        <source>; the key dates that survive name 1 key that is lost: %s</source>
        <translation>；留存的金鑰日期記錄指出 1 個已遺失的金鑰：%s</translation>
    </message>
    <message>
        <source>; the key dates that survive name %u keys that are lost: %s</source>
        <translation>；留存的金鑰日期記錄指出 %u 個已遺失的金鑰：%s</translation>
    </message>
    <message>
        <source>%s cannot be looked up: %s</source>
        <translation>無法查詢 %s：%s</translation>
    </message>
    <message>
        <source>Warning: the wallet&apos;s HD chain %s does not decrypt with its master key: no address is derived from it and its keys cannot sign; the wallet opened with its other keys. Restore the chain from its recovery words or a backup</source>
        <translation>警告：錢包的 HD 鏈 %s 無法用其主金鑰解密：不會從它派生任何地址，它的金鑰也無法簽署；錢包已用其他金鑰開啟。請用其恢復助記詞或備份恢復該鏈</translation>
    </message>
    <message>
        <source>Wallet file %s may hold secrets in the clear (private keys, or the master key under the former passphrase) on its freed pages and in its database log: whether it is due for a rebuild cannot be read (%s). Check the disk that holds %s, then restart the node: the start rebuilds the file before it copies or loads it. Until a rebuild succeeds, no copy of the wallet is made.</source>
        <translation>錢包檔案 %s 的已釋放頁面及其資料庫日誌中可能仍以明文保存著機密（私鑰，或舊密碼下的主金鑰）：無法讀取它是否需要重建（%s）。請檢查保存 %s 的磁碟，然後重新啟動節點：啟動時會在複製或載入該檔案之前重建它。在重建成功之前，不會製作錢包的任何副本。</translation>
    </message>
    <message>
        <source>the database environment does not open</source>
        <translation>資料庫環境無法開啟</translation>
    </message>
    <message>
        <source>; no backup of this wallet that passes the check was found to complete it from: the other keys on the damaged pages are lost</source>
        <translation>；沒有找到通過檢查、可用來補全它的此錢包備份：損壞頁面上的其他金鑰已丟失</translation>
    </message>
    <message>
        <source>; %u keys of the encrypted HD chain whose records were lost come back at the wallet&apos;s first unlock, which derives them again and rescans the chain for their transactions</source>
        <translation>；加密 HD 鏈中記錄已丟失的 %u 個金鑰將在錢包首次解鎖時恢復：解鎖會重新派生它們，並重新掃描區塊鏈以查詢它們的交易</translation>
    </message>
    <message>
        <source>Warning: 1 key of the wallet does not decrypt with its master key and was set aside (its record stays in the file, out of the key pool); the wallet opened with its other keys. Restore a backup for the coins of its address, or import its private key: %s.</source>
        <translation>警告：錢包的 1 個金鑰無法用其主金鑰解密，已被擱置（其記錄仍保留在檔案中，已移出金鑰池）；錢包已用其他金鑰開啟。要取回該地址的幣，請恢復備份或匯入其私鑰：%s。</translation>
    </message>
    <message>
        <source>Warning: %u keys of the wallet do not decrypt with its master key and were set aside (their records stay in the file, out of the key pool); the wallet opened with its other keys. Restore a backup for the coins of these addresses, or import their private keys: %s.</source>
        <translation>警告：錢包的 %u 個金鑰無法用其主金鑰解密，已被擱置（其記錄仍保留在檔案中，已移出金鑰池）；錢包已用其他金鑰開啟。要取回這些地址的幣，請恢復備份或匯入它們的私鑰：%s。</translation>
    </message>
    <message>
        <source>Of these, already handed out: %s; have them paid only once their keys are back.</source>
        <translation>其中已經給出的地址：%s；請在其金鑰恢復之後再讓人向其付款。</translation>
    </message>
    <message>
        <source>%s VESK waits at the addresses set aside.</source>
        <translation>有 %s VESK 在被擱置的地址上等待。</translation>
    </message>
    <message>
        <source>Mixing step failed: %s</source>
        <translation>混幣步驟失敗：%s</translation>
    </message>
    <message>
        <source>Warning: the rescan for the wallet&apos;s keys derived again could not read %u blocks between heights %d and %d (pruned away or damaged): what they paid to these keys is missing from the balance. Restart with -reindex and -rescan to read them.</source>
        <translation>警告：為錢包重新衍生的金鑰所做的重新掃描無法讀取 %u 個區塊（高度 %d 至 %d 之間，已被修剪或已損壞）：這些區塊付給這些金鑰的款項未計入餘額。請使用 -reindex 和 -rescan 重新啟動以讀取它們。</translation>
    </message>
    <message>
        <source>; these backups hold keys of the wallet in the clear, from before it was encrypted: %s</source>
        <translation>；以下備份以明文儲存著錢包在加密之前的金鑰：%s</translation>
    </message>
    <message>
        <source>; these backups are of another wallet and were passed over: %s</source>
        <translation>；以下備份屬於另一個錢包，已被跳過：%s</translation>
    </message>
    <message>
        <source>; the file cannot show whether these backups are this wallet's, and they were passed over: %s</source>
        <translation>；該檔案無法表明以下備份是否屬於本錢包，它們已被跳過：%s</translation>
    </message>
    <message>
        <source>Cannot create the wallet&apos;s HD chain: %s</source>
        <translation>無法建立錢包的 HD 鏈：%s</translation>
    </message>
    <message>
        <source>Warning: wallet %s already holds keys: -hdseed, -mnemonic and -mnemonicpassphrase are ignored, and it is not restored from them. To restore a wallet, give them with -wallet= naming a new file, or to a data directory without a wallet.</source>
        <translation>警告：錢包 %s 已含有金鑰：-hdseed、-mnemonic 和 -mnemonicpassphrase 被忽略，錢包不會由它們還原。要還原錢包，請用 -wallet= 指定一個新檔案來提供它們，或將它們提供給沒有錢包的資料目錄。</translation>
    </message>
    <message>
        <source>Cannot fill the wallet&apos;s key pool</source>
        <translation>無法填充錢包的金鑰池</translation>
    </message>
    <message>
        <source>Cannot lock the data directory %s: %s.</source>
        <translation>無法鎖定資料目錄 %s：%s。</translation>
    </message>
    <message>
        <source>Cannot lock the data directory %s: another Vesk Core process is using it.</source>
        <translation>無法鎖定資料目錄 %s：另一個 Vesk Core 行程正在使用它。</translation>
    </message>
    <message>
        <source>Cannot open the lock file %s of the data directory: %s.</source>
        <translation>無法開啟資料目錄的鎖檔案 %s：%s。</translation>
    </message>
    <message>
        <source>Cannot resolve -bind address: &apos;%s&apos;</source>
        <translation>無法解析 -bind 地址：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>Cannot resolve -externalip address: &apos;%s&apos;</source>
        <translation>無法解析 -externalip 地址：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>Cannot resolve -whitebind address: &apos;%s&apos;</source>
        <translation>無法解析 -whitebind 地址：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>Cannot upgrade %s</source>
        <translation>無法升級 %s</translation>
    </message>
    <message>
        <source>Cannot use the data directory %s.</source>
        <translation>無法使用資料目錄 %s。</translation>
    </message>
    <message>
        <source>Cannot write default address</source>
        <translation>無法寫入預設地址</translation>
    </message>
    <message>
        <source>Copyright (C) %s The Vesk Core developers</source>
        <translation>版權所有 (C) %s Vesk Core 開發者</translation>
    </message>
    <message>
        <source>Distributed under the MIT software license, see the accompanying file COPYING or &lt;https://opensource.org/licenses/MIT&gt;.</source>
        <translation>依據 MIT 軟體許可證釋出，參見隨附的 COPYING 檔案或 &lt;https://opensource.org/licenses/MIT&gt;。</translation>
    </message>
    <message>
        <source>Elliptic curve cryptography sanity check failure. Aborting.</source>
        <translation>橢圓曲線密碼學完整性檢查失敗。正在中止。</translation>
    </message>
    <message>
        <source>Error initializing wallet database environment %s!</source>
        <translation>初始化錢包資料庫環境 %s 出錯！</translation>
    </message>
    <message>
        <source>Error loading %s: %s</source>
        <translation>載入 %s 出錯：%s</translation>
    </message>
    <message>
        <source>Error loading %s: the order of its entries could not be written</source>
        <translation>載入 %s 出錯：無法寫入其條目的順序</translation>
    </message>
    <message>
        <source>Error loading %s: the wallet needed to be rewritten, and the rewrite failed</source>
        <translation>載入 %s 出錯：錢包需要重寫，而重寫失敗</translation>
    </message>
    <message>
        <source>Error loading %s: wallet corrupted</source>
        <translation>載入 %s 出錯：錢包已損壞</translation>
    </message>
    <message>
        <source>Error loading %s: wallet requires newer version of %s</source>
        <translation>載入 %s 出錯：錢包需要更新版本的 %s</translation>
    </message>
    <message>
        <source>Error writing the chain-state rebuild flag to the block database</source>
        <translation>向區塊資料庫寫入鏈狀態重建標誌出錯</translation>
    </message>
    <message>
        <source>Error writing the reindex flag to the block database</source>
        <translation>向區塊資料庫寫入重建索引標誌出錯</translation>
    </message>
    <message>
        <source>Failed to create backup %s!</source>
        <translation>建立備份 %s 失敗！</translation>
    </message>
    <message>
        <source>Failed to create backup, error: %s</source>
        <translation>建立備份失敗，錯誤：%s</translation>
    </message>
    <message>
        <source>Failed to delete backup, error: %s</source>
        <translation>刪除備份失敗，錯誤：%s</translation>
    </message>
    <message>
        <source>Failed to load fulfilled requests cache from</source>
        <translation>無法載入已完成請求快取，位置：</translation>
    </message>
    <message>
        <source>Failed to load governance cache from</source>
        <translation>無法載入治理快取，位置：</translation>
    </message>
    <message>
        <source>Failed to load masternode cache from</source>
        <translation>無法載入主節點快取，位置：</translation>
    </message>
    <message>
        <source>Failed to load masternode payments cache from</source>
        <translation>無法載入主節點支付快取，位置：</translation>
    </message>
    <message>
        <source>Invalid -onion address: &apos;%s&apos;</source>
        <translation>無效的 -onion 地址：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>Invalid -proxy address: &apos;%s&apos;</source>
        <translation>無效的 -proxy 地址：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>Invalid amount for -%s=&lt;amount&gt;: &apos;%s&apos;</source>
        <translation>-%s=&lt;amount&gt; 的金額無效：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>Invalid block hash for -assumevalid: &apos;%s&apos;</source>
        <translation>-assumevalid 的區塊雜湊無效：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>Invalid masternodeprivkey. Please see documenation.</source>
        <translation>無效的 masternodeprivkey。請參閱文件。</translation>
    </message>
    <message>
        <source>Invalid netmask specified in -whitelist: &apos;%s&apos;</source>
        <translation>-whitelist 中指定的子網掩碼無效：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>It holds the wallet&apos;s keys in the clear, from before the wallet was encrypted: keep it as safe as the passphrase, or remove it.</source>
        <translation>它以明文儲存著錢包在加密之前的金鑰：請像保管密碼一樣妥善保管它，或將它刪除。</translation>
    </message>
    <message>
        <source>It is left as it was. %s</source>
        <translation>它保持原樣。%s</translation>
    </message>
    <message>
        <source>It kept %s.</source>
        <translation>它保留了 %s。</translation>
    </message>
    <message>
        <source>Load change info failed. Exiting.</source>
        <translation>載入變更資訊失敗。正在退出。</translation>
    </message>
    <message>
        <source>Need to specify a port with -whitebind: &apos;%s&apos;</source>
        <translation>必須為 -whitebind 指定埠：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>Prune cannot be configured with a negative value.</source>
        <translation>修剪不能設定為負值。</translation>
    </message>
    <message>
        <source>Prune configured below the minimum of %d MiB.  Please use a higher number.</source>
        <translation>修剪設定低於最小值 %d MiB。請使用更大的數值。</translation>
    </message>
    <message>
        <source>Prune mode cannot keep a transaction index: start with -txindex=0.</source>
        <translation>修剪模式無法保留交易索引：請以 -txindex=0 啟動。</translation>
    </message>
    <message>
        <source>Reducing -maxconnections from %d to %d, because of system limitations.</source>
        <translation>由於系統限制，將 -maxconnections 從 %d 減少到 %d。</translation>
    </message>
    <message>
        <source>Restore it from a backup.</source>
        <translation>請從備份恢復它。</translation>
    </message>
    <message>
        <source>Restore it from a backup; the newest automatic one is %s.</source>
        <translation>請從備份恢復它；最新的自動備份是 %s。</translation>
    </message>
    <message>
        <source>These backups are of another wallet and were passed over: %s.</source>
        <translation>以下備份屬於另一個錢包，已被跳過：%s。</translation>
    </message>
    <message>
        <source>The file cannot show whether these backups are this wallet's, and they were passed over: %s.</source>
        <translation>該檔案無法表明以下備份是否屬於本錢包，它們已被跳過：%s。</translation>
    </message>
    <message>
        <source>It holds every key in the clear: if the wallet was encrypted, it was made before the encryption, and restored, the wallet is plain; encrypt it again then, and keep that backup as safe as the passphrase, or remove it.</source>
        <translation>它以明文保存著所有金鑰：如果錢包曾經加密，它是在加密之前製作的，恢復後錢包是未加密的；那時請重新加密錢包，並像保管密碼一樣妥善保管該備份，或將其刪除。</translation>
    </message>
    <message>
        <source>The block database keeps a transaction index, which prune mode cannot keep: restart once with -reindex and -txindex=0.</source>
        <translation>區塊資料庫保留著交易索引，而修剪模式無法保留它：請以 -reindex 和 -txindex=0 重新啟動一次。</translation>
    </message>
    <message>
        <source>The block files of this data directory have been pruned, so -reindex-chainstate cannot rebuild the chain state from them: use -reindex.</source>
        <translation>此資料目錄的區塊檔案已被修剪，因此 -reindex-chainstate 無法從中重建鏈狀態：請使用 -reindex。</translation>
    </message>
    <message>
        <source>The block files of this data directory have been pruned: start with -prune, or with -reindex to fetch the whole chain again.</source>
        <translation>此資料目錄的區塊檔案已被修剪：請以 -prune 啟動，或以 -reindex 啟動以重新獲取整條鏈。</translation>
    </message>
    <message>
        <source>The key records of wallet file %s could not be salvaged; it is left as it was. %s</source>
        <translation>無法挽救錢包檔案 %s 的金鑰記錄；它保持原樣。%s</translation>
    </message>
    <message>
        <source>The newest backup, which holds more, is kept out of the rotation of the backups as %s.</source>
        <translation>最新的備份含有更多內容，已作為 %s 保留在備份輪換之外。</translation>
    </message>
    <message>
        <source>The wallet&apos;s RPC commands could not join the command table</source>
        <translation>錢包的 RPC 命令無法加入命令表</translation>
    </message>
    <message>
        <source>The wallet&apos;s rescan cannot read block %d from disk (pruned away or damaged); restart with -reindex to get the blocks again</source>
        <translation>錢包的重新掃描無法從磁碟讀取區塊 %d（已被修剪或已損壞）；請以 -reindex 重新啟動以重新獲取這些區塊</translation>
    </message>
    <message>
        <source>This is experimental software. Use it at your own risk, and keep backups of your wallet.</source>
        <translation>這是實驗性軟體。使用風險自負，並請保留錢包的備份。</translation>
    </message>
    <message>
        <source>This product includes cryptographic software from the OpenSSL project &lt;https://www.openssl.org&gt;, the secp256k1 library, LevelDB, Berkeley DB, libevent &lt;https://libevent.org&gt; and the Boost libraries &lt;https://www.boost.org&gt;.</source>
        <translation>本產品包含來自 OpenSSL 專案 &lt;https://www.openssl.org&gt;、secp256k1 庫、LevelDB、Berkeley DB、libevent &lt;https://libevent.org&gt; 和 Boost 庫 &lt;https://www.boost.org&gt; 的密碼學軟體。</translation>
    </message>
    <message>
        <source>Total length of network version string (%i) exceeds maximum length (%i). Reduce the number or size of uacomments.</source>
        <translation>網路版本字串的總長度（%i）超過最大長度（%i）。請減少 uacomments 的數量或大小。</translation>
    </message>
    <message>
        <source>User Agent comment (%s) contains unsafe characters.</source>
        <translation>使用者代理註釋（%s）包含不安全的字元。</translation>
    </message>
    <message>
        <source>Verify detail.dat failed. Exiting</source>
        <translation>校驗 detail.dat 失敗。正在退出</translation>
    </message>
    <message>
        <source>Wallet %s must be a file name inside the data directory %s, not a path</source>
        <translation>錢包 %s 必須是資料目錄 %s 中的檔名，而不是路徑</translation>
    </message>
    <message>
        <source>Wallet %s needed to be rewritten: restart %s to complete</source>
        <translation>錢包 %s 需要重寫：請重新啟動 %s 以完成</translation>
    </message>
    <message>
        <source>Wallet file %s is %s, and copies of a wallet are beside it: %s. A new wallet, with new keys, is not made over them. Put the copy that holds your keys back as %s (the newest backup passes the check; a wallet.&lt;time&gt;.bak file is a damaged file kept by a salvage, which the start then rebuilds), or move them all away to start a new wallet.</source>
        <translation>錢包檔案 %s %s，而它旁邊有錢包的副本：%s。不會在它們之上建立帶有新金鑰的新錢包。請把儲存著您金鑰的副本放回為 %s（最新的備份能通過檢查；wallet.&lt;time&gt;.bak 檔案是挽救時保留的損壞檔案，啟動時會重建它），或者把它們全部移走以建立新錢包。</translation>
    </message>
    <message>
        <source>Wallet file %s is damaged and could not be rebuilt.</source>
        <translation>錢包檔案 %s 已損壞，且無法重建。</translation>
    </message>
    <message>
        <source>Wallet file %s is damaged and has lost its HD chain, the seed of its keys: rebuilt without it, the wallet could not spend its coins. Started with -salvagewallet, it keeps the other keys that read whole and goes on without the HD chain.</source>
        <translation>錢包檔案 %s 已損壞，並丟失了它的 HD 鏈（其金鑰的種子）：沒有它而重建，錢包將無法花費其幣。以 -salvagewallet 啟動時，它會保留其他可完整讀取的金鑰，並在沒有 HD 鏈的情況下繼續。</translation>
    </message>
    <message>
        <source>Wallet file %s is damaged and has lost its master key, which its encrypted keys need, and no backup that passes the check holds it: started so, the wallet could not open its keys with any passphrase.</source>
        <translation>錢包檔案 %s 已損壞，並丟失了其加密金鑰所需的主金鑰，而且沒有通過檢查的備份儲存著它：就這樣啟動，錢包將無法用任何密碼開啟它的金鑰。</translation>
    </message>
    <message>
        <source>Wallet is locked, can&apos;t replenish keypool! Automatic backups and mixing are disabled, please unlock your wallet to replenish keypool.</source>
        <translation>錢包已鎖定，無法補充金鑰池！自動備份和混幣已禁用，請解鎖錢包以補充金鑰池。</translation>
    </message>
    <message>
        <source>Warning: -salvagewallet kept only the key records of wallet file %s; the former file is kept as %s in %s.</source>
        <translation>警告：-salvagewallet 只保留了錢包檔案 %s 的金鑰記錄；原檔案以 %s 儲存在 %s 中。</translation>
    </message>
    <message>
        <source>Warning: some records of %s could not be read and were skipped; every key record it holds was read, and transactions the file lost are looked for again on the chain.</source>
        <translation>警告：%s 的部分記錄無法讀取，已被跳過；它儲存的每條金鑰記錄都已讀取，檔案丟失的交易將在鏈上重新查詢。</translation>
    </message>
    <message>
        <source>Warning: the masternode configuration file %s can be read by other users; it holds private keys (chmod 600 it).</source>
        <translation>警告：主節點設定檔 %s 可被其他使用者讀取；它儲存著私鑰（請對它執行 chmod 600）。</translation>
    </message>
    <message>
        <source>Warning: wallet file %s was damaged and has been rebuilt from the records that could still be read: %s. The records on its damaged pages are lost; the wallet&apos;s transactions are looked for again on the chain. The damaged file is kept as %s in %s. If your balance or transactions look wrong, restore a backup.</source>
        <translation>警告：錢包檔案 %s 已損壞，已根據仍可讀取的記錄重建：%s。其損壞頁面上的記錄已丟失；錢包的交易將在鏈上重新查詢。損壞的檔案以 %s 儲存在 %s 中。如果您的餘額或交易看起來不對，請恢復備份。</translation>
    </message>
    <message>
        <source>Wasn&apos;t able to create wallet backup folder %s!</source>
        <translation>無法建立錢包備份資料夾 %s！</translation>
    </message>
    <message>
        <source>You can not start a masternode in litemode</source>
        <translation>不能在精簡模式下啟動主節點</translation>
    </message>
    <message>
        <source>You must specify a masternodeprivkey in the configuration. Please see documentation for help.</source>
        <translation>您必須在設定中指定 masternodeprivkey。請參閱文件獲取幫助。</translation>
    </message>
    <message>
        <source>acceptnonstdtxn is not currently supported for %s chain</source>
        <translation>%s 鏈目前不支援 acceptnonstdtxn</translation>
    </message>
    <message>
        <source>empty</source>
        <translation>為空</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>不存在</translation>
    </message>
    <message>
        <source>without any key</source>
        <translation>不含任何金鑰</translation>
    </message>
    <message>
        <source>%1 of the balance waits for a block: the unconfirmed transactions paying it are at the pool&apos;s chain limit.</source>
        <translation>餘額中有 %1 正在等待區塊：支付它的未確認交易已達到交易池的鏈長上限。</translation>
    </message>
    <message>
        <source>Zaplock doesn&apos;t support sending high values of transaction inputs yet. Values of transaction inputs are currently limited to %1 VESK.</source>
        <translation>Zaplock 暫不支援傳送高額的交易輸入。交易輸入的金額目前限制為 %1 VESK。</translation>
    </message>
    <message>
        <source>%1 of the balance can pay with Zaplock; %2 cannot yet: Zaplock spends only outputs with at least %3 confirmations.</source>
        <translation>餘額中有 %1 可用於 Zaplock 支付；%2 暫時不能：Zaplock 只花費至少有 %3 個確認的輸出。</translation>
    </message>
    <message>
        <source>%1 of the balance cannot pay with Zaplock: its outputs carry a payload whose value an instant-lock request does not count.</source>
        <translation>餘額中有 %1 不能用於 Zaplock 支付：其輸出帶有附加資料，即時鎖定請求不計算其金額。</translation>
    </message>
    <message>
        <source>Asset transfer transaction can use locked function only</source>
        <translation>資產轉帳交易只能使用鎖定功能</translation>
    </message>
    <message>
        <source>Change index out of range</source>
        <translation>找零位置超出範圍</translation>
    </message>
    <message>
        <source>Insufficient funds.</source>
        <translation>資金不足。</translation>
    </message>
    <message>
        <source>Invalid address of the application transaction</source>
        <translation>應用交易的地址無效</translation>
    </message>
    <message>
        <source>Invalid locked month (min: 0, max: 120)</source>
        <translation>無效的鎖定月數（最小：0，最大：120）</translation>
    </message>
    <message>
        <source>Keypool ran out, please call keypoolrefill first</source>
        <translation>金鑰池已用完，請先呼叫 keypoolrefill</translation>
    </message>
    <message>
        <source>Please transfer at least 0.01 VESK to address(%s).</source>
        <translation>請至少轉帳 0.01 VESK 到地址（%s）。</translation>
    </message>
    <message>
        <source>Signing transaction failed</source>
        <translation>交易簽署失敗</translation>
    </message>
    <message>
        <source>Synchronizing block data</source>
        <translation>正在同步區塊資料</translation>
    </message>
    <message>
        <source>The transaction amount is too small to pay the fee</source>
        <translation>交易金額太小，不足以支付手續費</translation>
    </message>
    <message>
        <source>The transaction amount is too small to send after the fee has been deducted</source>
        <translation>扣除手續費後，交易金額太小，無法傳送</translation>
    </message>
    <message>
        <source>Transaction amount too small</source>
        <translation>交易金額太小</translation>
    </message>
    <message>
        <source>Transaction amounts must be positive</source>
        <translation>交易金額必須為正數</translation>
    </message>
    <message>
        <source>Transaction fee could not be settled</source>
        <translation>無法確定交易手續費</translation>
    </message>
    <message>
        <source>Transaction input is not an output of the wallet</source>
        <translation>交易輸入不是本錢包的輸出</translation>
    </message>
    <message>
        <source>Transaction reserver is too large</source>
        <translation>交易的附加資料太大</translation>
    </message>
    <message>
        <source>Transaction too large for fee policy</source>
        <translation>交易對於手續費策略而言太大</translation>
    </message>
    <message>
        <source>Transaction too large</source>
        <translation>交易太大</translation>
    </message>
    <message>
        <source>Zaplock requires inputs with at least %d confirmations, you might need to wait a few minutes and try again.</source>
        <translation>Zaplock 要求輸入至少有 %d 個確認，您可能需要等待幾分鐘後再試。</translation>
    </message>
    <message>
        <source>Cannot get admin address</source>
        <translation>無法取得管理員位址</translation>
    </message>
    <message>
        <source>Cannot get app info by app id</source>
        <translation>無法透過應用 ID 取得應用資訊</translation>
    </message>
    <message>
        <source>Cannot get asset info by asset id</source>
        <translation>無法透過資產 ID 取得資產資訊</translation>
    </message>
    <message>
        <source>Get candy information failed</source>
        <translation>取得糖果資訊失敗</translation>
    </message>
    <message>
        <source>Insufficient asset funds.</source>
        <translation>資產餘額不足。</translation>
    </message>
    <message>
        <source>Invalid asset coins</source>
        <translation>無效的資產輸出</translation>
    </message>
    <message>
        <source>Invalid vesk coins</source>
        <translation>無效的 Vesk 輸出</translation>
    </message>
    <message>
        <source>Issue asset need 1 admin only</source>
        <translation>發行資產只能有 1 個管理員</translation>
    </message>
    <message>
        <source>Please transfer at least 0.01 VESK to wallet.</source>
        <translation>請向錢包轉入至少 0.01 VESK。</translation>
    </message>
    <message>
        <source>Reach the current asset change limit,please try again later.</source>
        <translation>資產餘額正在等待區塊：支付它的未確認交易已達到交易池的鏈長上限，請稍後再試。</translation>
    </message>
    <message>
        <source>Reach the current change limit,please try again later.</source>
        <translation>餘額正在等待區塊：支付它的未確認交易已達到交易池的鏈長上限，請稍後再試。</translation>
    </message>
    <message>
        <source>Register app need 1 admin only</source>
        <translation>註冊應用只能有 1 個管理員</translation>
    </message>
    <message>
        <source>Unable to locate enough Quelmix non-denominated funds for this transaction that are not equal 1000 VESK.</source>
        <translation>無法找到足夠的、不等於 1000 VESK 的 Quelmix 非面額化資金來完成此交易。</translation>
    </message>
    <message>
        <source>Unable to locate enough funds for this transaction that are not equal 1000 VESK.</source>
        <translation>無法找到足夠的、不等於 1000 VESK 的資金來完成此交易。</translation>
    </message>
    <message>
        <source>Can&apos;t find random Masternode.</source>
        <translation>無法找到隨機主節點。</translation>
    </message>
    <message>
        <source>Can&apos;t mix while sync in progress.</source>
        <translation>同步進行中，無法混幣。</translation>
    </message>
    <message>
        <source>Can&apos;t mix: no compatible inputs found!</source>
        <translation>無法混幣：未找到相容的輸入！</translation>
    </message>
    <message>
        <source>Invalid value for -txconfirmtarget=&lt;n&gt;: &apos;%d&apos;</source>
        <translation>無效的 -txconfirmtarget=&lt;n&gt; 值：&apos;%d&apos;</translation>
    </message>
    <message>
        <source>Warning: Unknown block versions being mined! It&apos;s possible unknown rules are in effect</source>
        <translation>警告：正在挖出未知版本的區塊！可能有未知的規則已生效</translation>
    </message>
    <message>
        <source>%s - %d confirmations</source>
        <translation>%s - %d 個確認</translation>
    </message>
    <message>
        <source>(%d could be used only on mainnet)</source>
        <translation>（%d 只能在主網上使用）</translation>
    </message>
    <message>
        <source>(must be %d for mainnet)</source>
        <translation>（主網上必須為 %d）</translation>
    </message>
    <message>
        <source>Automatic backups disabled</source>
        <translation>自動備份已停用</translation>
    </message>
    <message>
        <source>Chain selection options:</source>
        <translation>鏈選擇選項：</translation>
    </message>
    <message>
        <source>Connect to JSON-RPC on &lt;port&gt; (%s)</source>
        <translation>連線到 &lt;port&gt; 上的 JSON-RPC（%s）</translation>
    </message>
    <message>
        <source>Could not locate RPC credentials. No authentication cookie could be found, and no rpcpassword is set in the configuration file (%s)</source>
        <translation>找不到 RPC 憑證。既找不到身分驗證 cookie，設定檔（%s）中也未設定 rpcpassword</translation>
    </message>
    <message>
        <source>Could not parse masternode.conf</source>
        <translation>無法解析 masternode.conf</translation>
    </message>
    <message>
        <source>ERROR! Failed to create automatic backup</source>
        <translation>錯誤！建立自動備份失敗</translation>
    </message>
    <message>
        <source>Error connecting to Masternode.</source>
        <translation>連線主節點出錯。</translation>
    </message>
    <message>
        <source>Error reading from database, shutting down.</source>
        <translation>讀取資料庫出錯，正在關閉。</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>錯誤</translation>
    </message>
    <message>
        <source>Error: A fatal internal error occurred (%s), see debug.log for details</source>
        <translation>錯誤：發生了致命的內部錯誤（%s），詳情請見 debug.log</translation>
    </message>
    <message>
        <source>Error: Disk space is low!</source>
        <translation>錯誤：磁碟空間不足！</translation>
    </message>
    <message>
        <source>Error: Listening for incoming connections failed (listen returned error %s)</source>
        <translation>錯誤：監聽傳入連線失敗（listen 傳回錯誤 %s）</translation>
    </message>
    <message>
        <source>Failed to parse host:port string</source>
        <translation>無法解析 host:port 字串</translation>
    </message>
    <message>
        <source>Found unconfirmed denominated outputs, will wait till they confirm to continue.</source>
        <translation>發現未確認的面額化輸出，將等待它們確認後繼續。</translation>
    </message>
    <message>
        <source>Get help for a command</source>
        <translation>取得某個指令的說明</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>資訊</translation>
    </message>
    <message>
        <source>Invalid port detected in masternode.conf</source>
        <translation>在 masternode.conf 中偵測到無效的連接埠</translation>
    </message>
    <message>
        <source>Last successful Quelmix action was too recent.</source>
        <translation>上一次成功的 Quelmix 操作距今太近。</translation>
    </message>
    <message>
        <source>Line: %d</source>
        <translation>行：%d</translation>
    </message>
    <message>
        <source>List commands</source>
        <translation>列出指令</translation>
    </message>
    <message>
        <source>Masternode input must have at least %d confirmations</source>
        <translation>主節點輸入必須至少有 %d 個確認</translation>
    </message>
    <message>
        <source>Masternode successfully started</source>
        <translation>主節點已成功啟動</translation>
    </message>
    <message>
        <source>Masternode:</source>
        <translation>主節點：</translation>
    </message>
    <message>
        <source>Mixing in progress...</source>
        <translation>正在混幣...</translation>
    </message>
    <message>
        <source>No Masternodes detected.</source>
        <translation>未偵測到主節點。</translation>
    </message>
    <message>
        <source>No compatible Masternode found.</source>
        <translation>未找到相容的主節點。</translation>
    </message>
    <message>
        <source>Node just started, not yet activated</source>
        <translation>節點剛剛啟動，尚未啟用</translation>
    </message>
    <message>
        <source>Not capable masternode: </source>
        <translation>不具備條件的主節點：</translation>
    </message>
    <message>
        <source>Not enough funds to anonymize.</source>
        <translation>沒有足夠的資金可供匿名化。</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>選項：</translation>
    </message>
    <message>
        <source>Password for JSON-RPC connections</source>
        <translation>JSON-RPC 連線的密碼</translation>
    </message>
    <message>
        <source>Port: %d</source>
        <translation>連接埠：%d</translation>
    </message>
    <message>
        <source>Send command to Vesk Core</source>
        <translation>向 Vesk Core 傳送指令</translation>
    </message>
    <message>
        <source>Send commands to node running on &lt;ip&gt; (default: %s)</source>
        <translation>向執行在 &lt;ip&gt; 上的節點傳送指令（預設：%s）</translation>
    </message>
    <message>
        <source>Session timed out.</source>
        <translation>工作階段已逾時。</translation>
    </message>
    <message>
        <source>Specify configuration file (default: %s)</source>
        <translation>指定設定檔（預設：%s）</translation>
    </message>
    <message>
        <source>Specify data directory</source>
        <translation>指定資料目錄</translation>
    </message>
    <message>
        <source>Sync in progress. Must wait until sync is complete to start Masternode</source>
        <translation>同步進行中。必須等待同步完成後才能啟動主節點</translation>
    </message>
    <message>
        <source>This help message</source>
        <translation>此說明訊息</translation>
    </message>
    <message>
        <source>Timeout during HTTP requests (default: %d)</source>
        <translation>HTTP 請求的逾時時間（預設：%d）</translation>
    </message>
    <message>
        <source>Too many %f denominations, removing.</source>
        <translation>%f 面額的輸出過多，正在移除。</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>Usage:</source>
        <translation>用法：</translation>
    </message>
    <message>
        <source>Use the test chain</source>
        <translation>使用測試鏈</translation>
    </message>
    <message>
        <source>Username for JSON-RPC connections</source>
        <translation>JSON-RPC 連線的使用者名稱</translation>
    </message>
    <message>
        <source>Very low number of keys left: %d</source>
        <translation>剩餘的金鑰數量非常少：%d</translation>
    </message>
    <message>
        <source>Vesk Core RPC client version</source>
        <translation>Vesk Core RPC 用戶端版本</translation>
    </message>
    <message>
        <source>WARNING! Failed to replenish keypool, please unlock your wallet to do so.</source>
        <translation>警告！補充金鑰池失敗，請解鎖錢包以進行補充。</translation>
    </message>
    <message>
        <source>Wait for RPC server to start</source>
        <translation>等待 RPC 伺服器啟動</translation>
    </message>
    <message>
        <source>Wallet is locked.</source>
        <translation>錢包已鎖定。</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Warning: The network does not appear to fully agree! Some miners appear to be experiencing issues.</source>
        <translation>警告：網路似乎並不完全一致！部分礦工似乎遇到了問題。</translation>
    </message>
    <message>
        <source>Warning: We do not appear to fully agree with our peers! You may need to upgrade, or other nodes may need to upgrade.</source>
        <translation>警告：我們似乎與對等節點並不完全一致！您可能需要升級，或者其他節點可能需要升級。</translation>
    </message>
    <message>
        <source>Warning: incorrect parameter -walletbackupsdir, path must exist! Using default path.</source>
        <translation>警告：參數 -walletbackupsdir 不正確，路徑必須存在！將使用預設路徑。</translation>
    </message>
    <message>
        <source>Warning: unknown new rules activated (versionbit %i)</source>
        <translation>警告：未知的新規則已啟用（versionbit %i）</translation>
    </message>
    <message>
        <source>no mixing available.</source>
        <translation>沒有可用的混幣。</translation>
    </message>
    <message>
        <source>see debug.log for details.</source>
        <translation>詳情請見 debug.log。</translation>
    </message>
    <message>
        <source>the wallet already has an HD chain</source>
        <translation>錢包已有 HD 鏈</translation>
    </message>
    <message>
        <source>-hdseed must be 16 to 64 bytes of hex</source>
        <translation>-hdseed 必須是 16 到 64 位元組的十六進位數</translation>
    </message>
    <message>
        <source>the seed was refused</source>
        <translation>種子被拒絕</translation>
    </message>
    <message>
        <source>the mnemonic was refused</source>
        <translation>助記詞被拒絕</translation>
    </message>
    <message>
        <source>-mnemonic is not a valid phrase (a word not in the list, a wrong number of words or a wrong checksum)</source>
        <translation>-mnemonic 不是有效的助記詞（有不在詞表中的單字、單字數量錯誤或校驗和錯誤）</translation>
    </message>
    <message>
        <source>the HD chain was refused</source>
        <translation>HD 鏈被拒絕</translation>
    </message>
</context>
</TS>
