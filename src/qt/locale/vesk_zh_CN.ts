<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AddressBookPage</name>
    <message>
        <source>Right-click to edit address or label</source>
        <translation>右键单击以编辑地址或标签</translation>
    </message>
    <message>
        <source>Create a new address</source>
        <translation>创建新地址</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>新建(&amp;N)</translation>
    </message>
    <message>
        <source>Copy the currently selected address to the system clipboard</source>
        <translation>将所选地址复制到系统剪贴板</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>复制(&amp;C)</translation>
    </message>
    <message>
        <source>Delete the currently selected address from the list</source>
        <translation>从列表中删除所选地址</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>删除(&amp;D)</translation>
    </message>
    <message>
        <source>Export the data in the current tab to a file</source>
        <translation>将当前标签页的数据导出到文件</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>导出(&amp;E)</translation>
    </message>
    <message>
        <source>C&amp;lose</source>
        <translation>关闭(&amp;L)</translation>
    </message>
    <message>
        <source>Choose the address to send coins to</source>
        <translation>选择要付款的地址</translation>
    </message>
    <message>
        <source>Choose the address to receive coins with</source>
        <translation>选择用于收款的地址</translation>
    </message>
    <message>
        <source>C&amp;hoose</source>
        <translation>选择(&amp;H)</translation>
    </message>
    <message>
        <source>Sending addresses</source>
        <translation>发送地址</translation>
    </message>
    <message>
        <source>Receiving addresses</source>
        <translation>接收地址</translation>
    </message>
    <message>
        <source>These are your Vesk addresses for sending payments. Always check the amount and the receiving address before sending coins.</source>
        <translation>这些是您用于付款的 Vesk 地址。发送币之前，请务必核对金额和接收地址。</translation>
    </message>
    <message>
        <source>These are your Vesk addresses for receiving payments. It is recommended to use a new receiving address for each transaction.</source>
        <translation>这些是您用于收款的 Vesk 地址。建议每笔交易都使用一个新的接收地址。</translation>
    </message>
    <message>
        <source>&amp;Copy Address</source>
        <translation>复制地址(&amp;C)</translation>
    </message>
    <message>
        <source>Copy &amp;Label</source>
        <translation>复制标签(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>编辑(&amp;E)</translation>
    </message>
    <message>
        <source>Export Address List</source>
        <translation>导出地址列表</translation>
    </message>
    <message>
        <source>Comma separated file (*.csv)</source>
        <translation>逗号分隔文件 (*.csv)</translation>
    </message>
    <message>
        <source>Exporting Failed</source>
        <translation>导出失败</translation>
    </message>
    <message>
        <source>There was an error trying to save the address list to %1: %2. Please try again.</source>
        <translation>尝试将地址列表保存到 %1 时出错：%2。请重试。</translation>
    </message>
</context>
<context>
    <name>AddressTableModel</name>
    <message>
        <source>Label</source>
        <translation>标签</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>地址</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>（无标签）</translation>
    </message>
</context>
<context>
    <name>ApplicationsPage</name>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
    <message>
        <source>Regist</source>
        <translation>注册</translation>
    </message>
    <message>
        <source>Regist Record</source>
        <translation>注册记录</translation>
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
        <translation>应用名称</translation>
    </message>
    <message>
        <source>Application ID</source>
        <translation>应用 ID</translation>
    </message>
    <message>
        <source>Manager Address</source>
        <translation>管理员地址</translation>
    </message>
    <message>
        <source>Date and time that the application was registed.</source>
        <translation>应用注册的日期和时间。</translation>
    </message>
    <message>
        <source>Application Name of assets regist.</source>
        <translation>注册的应用名称。</translation>
    </message>
    <message>
        <source>Application ID of assets regist.</source>
        <translation>注册的应用 ID。</translation>
    </message>
    <message>
        <source>Manager address of assets regist.</source>
        <translation>注册的管理员地址。</translation>
    </message>
</context>
<context>
    <name>ApplicationsRegistRecordView</name>
    <message>
        <source>Enter application name to search</source>
        <translation>输入应用名称进行搜索</translation>
    </message>
    <message>
        <source>Enter application id to search</source>
        <translation>输入应用 ID 进行搜索</translation>
    </message>
    <message>
        <source>Enter manager address to search</source>
        <translation>输入管理员地址进行搜索</translation>
    </message>
    <message>
        <source>Copy application name</source>
        <translation>复制应用名称</translation>
    </message>
    <message>
        <source>Copy application ID</source>
        <translation>复制应用 ID</translation>
    </message>
    <message>
        <source>Export Application Registry History</source>
        <translation>导出应用注册记录</translation>
    </message>
    <message>
        <source>There was an error trying to save the Application registry history to %1: %2.</source>
        <translation>尝试将应用注册记录保存到 %1 时出错：%2。</translation>
    </message>
    <message>
        <source>The Application registry history was successfully saved to %1.</source>
        <translation>应用注册记录已成功保存到 %1。</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>已确认</translation>
    </message>
    <message>
        <source>Watch-only</source>
        <translation>仅观察</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Application Name</source>
        <translation>应用名称</translation>
    </message>
    <message>
        <source>Application ID</source>
        <translation>应用 ID</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>标签</translation>
    </message>
    <message>
        <source>Admin Address</source>
        <translation>管理员地址</translation>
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
        <translation>窗体</translation>
    </message>
    <message>
        <source>Application Name:</source>
        <translation>应用名称：</translation>
    </message>
    <message>
        <source>Detect exist</source>
        <translation>检测是否存在</translation>
    </message>
    <message>
        <source>Developer Type:</source>
        <translation>开发者类型：</translation>
    </message>
    <message>
        <source>Company</source>
        <translation>公司</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>个人</translation>
    </message>
    <message>
        <source>Company Name:</source>
        <translation>公司名称：</translation>
    </message>
    <message>
        <source>Personal Name:</source>
        <translation>个人名称：</translation>
    </message>
    <message>
        <source>Official URL:</source>
        <translation>官方网址：</translation>
    </message>
    <message>
        <source>Application Logo URL:</source>
        <translation>应用图标网址：</translation>
    </message>
    <message>
        <source>Application Cover URL:</source>
        <translation>应用封面网址：</translation>
    </message>
    <message>
        <source>Application Description:</source>
        <translation>应用描述：</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>注册</translation>
    </message>
    <message>
        <source>registerHelp</source>
        <translation>注册帮助</translation>
    </message>
    <message>
        <source>Maximum %1 characters ,URL start with http://</source>
        <translation>最多 %1 个字符，网址以 http:// 开头</translation>
    </message>
    <message>
        <source>Maximum %1 characters</source>
        <translation>最多 %1 个字符</translation>
    </message>
    <message>
        <source>the application protocol</source>
        <translation>应用协议</translation>
    </message>
    <message>
        <source>* Application Use Reference:</source>
        <translation>* 应用使用参考：</translation>
    </message>
    <message>
        <source>Application registry</source>
        <translation>应用注册</translation>
    </message>
    <message>
        <source>Application name existed!</source>
        <translation>应用名称已存在！</translation>
    </message>
    <message>
        <source>Application name is internal reserved words, not allowed to use</source>
        <translation>应用名称是内部保留字，不允许使用</translation>
    </message>
    <message>
        <source>Application name input too long</source>
        <translation>输入的应用名称过长</translation>
    </message>
    <message>
        <source>Invalid URL</source>
        <translation>无效的网址</translation>
    </message>
    <message>
        <source>Company name is internal reserved words, not allowed to use</source>
        <translation>公司名称是内部保留字，不允许使用</translation>
    </message>
    <message>
        <source>Personal name is internal reserved words, not allowed to use</source>
        <translation>个人名称是内部保留字，不允许使用</translation>
    </message>
    <message>
        <source>Company name input too long</source>
        <translation>输入的公司名称过长</translation>
    </message>
    <message>
        <source>Personal name input too long</source>
        <translation>输入的个人名称过长</translation>
    </message>
    <message>
        <source>Official URL is internal reserved words, not allowed to use</source>
        <translation>官方网址是内部保留字，不允许使用</translation>
    </message>
    <message>
        <source>Official URL input too long</source>
        <translation>输入的官方网址过长</translation>
    </message>
    <message>
        <source>Application logo URL is internal reserved words, not allowed to use</source>
        <translation>应用图标网址是内部保留字，不允许使用</translation>
    </message>
    <message>
        <source>Application logo URL input too long</source>
        <translation>输入的应用图标网址过长</translation>
    </message>
    <message>
        <source>Application cover URL is internal reserved words, not allowed to use</source>
        <translation>应用封面网址是内部保留字，不允许使用</translation>
    </message>
    <message>
        <source>Application cover URL input too long</source>
        <translation>输入的应用封面网址过长</translation>
    </message>
    <message>
        <source>Application description input too long</source>
        <translation>输入的应用描述过长</translation>
    </message>
    <message>
        <source>Application name is available!</source>
        <translation>应用名称可用！</translation>
    </message>
    <message>
        <source>Wallet unavailable</source>
        <translation>钱包不可用</translation>
    </message>
    <message>
        <source>Application register success!</source>
        <translation>应用注册成功！</translation>
    </message>
    <message>
        <source>Application ID existed!</source>
        <translation>应用 ID 已存在！</translation>
    </message>
    <message>
        <source>Peer-to-peer functionality missing or disabled!</source>
        <translation>点对点功能缺失或已禁用！</translation>
    </message>
    <message>
        <source>Invalid cancelled vesk amount</source>
        <translation>无效的销毁 vesk 金额</translation>
    </message>
    <message>
        <source>Insufficient vesk funds,register applications need to consume %1</source>
        <translation>vesk 余额不足，注册应用需要消耗 %1</translation>
    </message>
    <message>
        <source>Register applications need to consume %1 %2, are you sure to register?</source>
        <translation>注册应用需要消耗 %1 %2，确定要注册吗？</translation>
    </message>
    <message>
        <source>The registration now burns %1 %2 instead of the amount confirmed; nothing was sent, please register again.</source>
        <translation>现在注册需销毁 %1 %2，而非已确认的金额；未发送任何内容，请重新注册。</translation>
    </message>
    <message>
        <source>Insufficient vesk funds, this transaction requires a transaction fee of at least %1!</source>
        <translation>vesk 余额不足，此交易需要至少 %1 的交易手续费！</translation>
    </message>
    <message>
        <source>Get admin address failed!</source>
        <translation>获取管理员地址失败！</translation>
    </message>
    <message>
        <source>Register application failed, please check your wallet and try again later!</source>
        <translation>注册应用失败，请检查您的钱包并稍后重试！</translation>
    </message>
    <message>
        <source>Invalid URL: a URL starts with http:// or https:// and has more after it</source>
        <translation>无效的 URL：URL 以 http:// 或 https:// 开头，且其后还有内容</translation>
    </message>
    <message>
        <source>Insufficient funds: registering an application burns %1, and about %2 more pays its fee (%3 in all)</source>
        <translation>余额不足：注册应用需要消耗 %1，另需约 %2 作为手续费（共 %3）</translation>
    </message>
</context>
<context>
    <name>AskPassphraseDialog</name>
    <message>
        <source>Wallet encryption failed: %1. Your wallet was not encrypted.</source>
        <translation>钱包加密失败：%1。您的钱包未被加密。</translation>
    </message>
    <message>
        <source>Wallet encrypted, its keys not yet cleared</source>
        <translation>钱包已加密，但其密钥尚未清除</translation>
    </message>
    <message>
        <source>Passphrase Dialog</source>
        <translation>密码对话框</translation>
    </message>
    <message>
        <source>Enter passphrase</source>
        <translation>输入密码</translation>
    </message>
    <message>
        <source>New passphrase</source>
        <translation>新密码</translation>
    </message>
    <message>
        <source>Repeat new passphrase</source>
        <translation>重复新密码</translation>
    </message>
    <message>
        <source>Serves to disable the trivial sendmoney when OS account compromised. Provides no real security.</source>
        <translation>用于在操作系统账户被盗用时禁止简单的转账。不提供真正的安全保护。</translation>
    </message>
    <message>
        <source>Only for mixing via Quelmix</source>
        <translation>仅用于 Quelmix 混币</translation>
    </message>
    <message>
        <source>Warning: The Caps Lock key is on!</source>
        <translation>警告：大写锁定键已打开！</translation>
    </message>
    <message>
        <source>Enter the new passphrase to the wallet.&lt;br/&gt;Suggest use a passphrase of &lt;b&gt;ten or more random characters&lt;/b&gt;, or &lt;b&gt;eight or more words&lt;/b&gt;.</source>
        <translation>输入钱包的新密码。&lt;br/&gt;建议使用&lt;b&gt;十个或更多随机字符&lt;/b&gt;，或&lt;b&gt;八个或更多单词&lt;/b&gt;作为密码。</translation>
    </message>
    <message>
        <source>Encrypt wallet</source>
        <translation>加密钱包</translation>
    </message>
    <message>
        <source>This operation needs your wallet passphrase to unlock the wallet.</source>
        <translation>此操作需要您的钱包密码来解锁钱包。</translation>
    </message>
    <message>
        <source>Unlock wallet</source>
        <translation>解锁钱包</translation>
    </message>
    <message>
        <source>Enter the old passphrase and new passphrase to the wallet.</source>
        <translation>输入钱包的旧密码和新密码。</translation>
    </message>
    <message>
        <source>Change passphrase</source>
        <translation>更改密码</translation>
    </message>
    <message>
        <source>This operation needs your wallet passphrase to decrypt the wallet.</source>
        <translation>此操作需要您的钱包密码来解密钱包。</translation>
    </message>
    <message>
        <source>Decrypt wallet</source>
        <translation>解密钱包</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Encrypting the wallet, this may take a few minutes to complete, please be patient.</source>
        <translation>正在加密钱包，这可能需要几分钟才能完成，请耐心等待。</translation>
    </message>
    <message>
        <source>The passphrase entered for the wallet decryption was incorrect.</source>
        <translation>为解密钱包输入的密码不正确。</translation>
    </message>
    <message>
        <source>Confirm wallet encryption</source>
        <translation>确认加密钱包</translation>
    </message>
    <message>
        <source>Warning: If you encrypt your wallet and lose your passphrase, you will &lt;b&gt;LOSE ALL OF YOUR VESK&lt;/b&gt;!</source>
        <translation>警告：如果您加密了钱包但丢失了密码，您将&lt;b&gt;失去所有的 VESK&lt;/b&gt;！</translation>
    </message>
    <message>
        <source>Are you sure you wish to encrypt your wallet?</source>
        <translation>您确定要加密您的钱包吗？</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>Wallet encryption failed</source>
        <translation>钱包加密失败</translation>
    </message>
    <message>
        <source>The supplied passphrases do not match.</source>
        <translation>输入的密码不一致。</translation>
    </message>
    <message>
        <source>Wallet encrypted</source>
        <translation>钱包已加密</translation>
    </message>
    <message>
        <source>Wallet passphrase was successfully changed.</source>
        <translation>钱包密码已成功更改。</translation>
    </message>
    <message>
        <source>Wallet decryption failed</source>
        <translation>钱包解密失败</translation>
    </message>
    <message>
        <source>Wallet decryption is not supported.</source>
        <translation>不支持解密钱包。</translation>
    </message>
    <message>
        <source>Wallet unlock failed</source>
        <translation>钱包解锁失败</translation>
    </message>
    <message>
        <source>Vesk Core will close now to finish the encryption process. Remember that encrypting your wallet cannot fully protect your vesks from being stolen by malware infecting your computer.</source>
        <translation>Vesk Core 现在将关闭以完成加密过程。请记住，加密钱包并不能完全防止您的 vesk 被感染您电脑的恶意软件窃取。</translation>
    </message>
    <message>
        <source>IMPORTANT: Any previous backups you have made of your wallet file should be replaced with the newly generated, encrypted wallet file. For security reasons, previous backups of the unencrypted wallet file will become useless as soon as you start using the new, encrypted wallet.</source>
        <translation>重要：您以前制作的所有钱包文件备份都应替换为新生成的加密钱包文件。出于安全原因，一旦您开始使用新的加密钱包，以前未加密钱包文件的备份将失去作用。</translation>
    </message>
    <message>
        <source>Wallet encryption failed due to an internal error. Your wallet was not encrypted.</source>
        <translation>由于内部错误，钱包加密失败。您的钱包未被加密。</translation>
    </message>
</context>
<context>
    <name>AssetTxSend</name>
    <message>
        <source>Insufficient vesk funds, this transaction requires a transaction fee of at least %1!</source>
        <translation>vesk 余额不足，此交易需要至少 %1 的交易手续费！</translation>
    </message>
</context>
<context>
    <name>AssetsDistribute</name>
    <message>
        <source>month(s)</source>
        <translation>个月</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
    <message>
        <source>Distribute Type:</source>
        <translation>分发类型：</translation>
    </message>
    <message>
        <source>First Distribute</source>
        <translation>首次分发</translation>
    </message>
    <message>
        <source>Additional distribution</source>
        <translation>追加分发</translation>
    </message>
    <message>
        <source>Asset Name:</source>
        <translation>资产名称：</translation>
    </message>
    <message>
        <source>Detect Exist</source>
        <translation>检测是否存在</translation>
    </message>
    <message>
        <source>Assets For Short:</source>
        <translation>资产简称：</translation>
    </message>
    <message>
        <source>Assets Unit:</source>
        <translation>资产单位：</translation>
    </message>
    <message>
        <source>Total Assets:</source>
        <translation>资产总量：</translation>
    </message>
    <message>
        <source>First Distribute Count:</source>
        <translation>首次分发数量：</translation>
    </message>
    <message>
        <source>Decimal:</source>
        <translation>小数位数：</translation>
    </message>
    <message>
        <source>Assets Description:</source>
        <translation>资产描述：</translation>
    </message>
    <message>
        <source>Comments:</source>
        <translation>备注：</translation>
    </message>
    <message>
        <source>Destroyed</source>
        <translation>可销毁</translation>
    </message>
    <message>
        <source>Distribute Candy</source>
        <translation>分发糖果</translation>
    </message>
    <message>
        <source>Candy Expire Time:</source>
        <translation>糖果过期时间：</translation>
    </message>
    <message>
        <source>Asset Candy Ratio:</source>
        <translation>资产糖果比例：</translation>
    </message>
    <message>
        <source>Assets Total 1‰ </source>
        <translation>资产总量 1‰ </translation>
    </message>
    <message>
        <source>Assets Total 10%</source>
        <translation>资产总量 10%</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>文本标签</translation>
    </message>
    <message>
        <source>Distribute</source>
        <translation>分发</translation>
    </message>
    <message>
        <source>Assets distribute</source>
        <translation>资产分发</translation>
    </message>
    <message>
        <source>For example: Gold, Maximum %1 characters</source>
        <translation>例如：黄金，最多 %1 个字符</translation>
    </message>
    <message>
        <source>Maximum %1 characters </source>
        <translation>最多 %1 个字符 </translation>
    </message>
    <message>
        <source>For example: gram, the maximum %1 characters</source>
        <translation>例如：克，最多 %1 个字符</translation>
    </message>
    <message>
        <source>Between %1 ~ %2</source>
        <translation>介于 %1 ~ %2 之间</translation>
    </message>
    <message>
        <source>Can not exceed the total assets</source>
        <translation>不能超过资产总量</translation>
    </message>
    <message>
        <source>Decimals %1 to %2, for example: 8 represent negative 8 times 10</source>
        <translation>小数位数 %1 到 %2，例如：8 表示 10 的负 8 次方</translation>
    </message>
    <message>
        <source>Maximum %1 characters</source>
        <translation>最多 %1 个字符</translation>
    </message>
    <message>
        <source>The minimum %1 month, the maximum %2 months</source>
        <translation>最少 %1 个月，最多 %2 个月</translation>
    </message>
    <message>
        <source>Add Total Assets:</source>
        <translation>追加资产总量：</translation>
    </message>
    <message>
        <source>Asset name is internal reserved words, not allowed to use</source>
        <translation>资产名称是内部保留字，不允许使用</translation>
    </message>
    <message>
        <source>Asset name input too long</source>
        <translation>输入的资产名称过长</translation>
    </message>
    <message>
        <source>Assets name existed!</source>
        <translation>资产名称已存在！</translation>
    </message>
    <message>
        <source>Assets name is available.</source>
        <translation>资产名称可用。</translation>
    </message>
    <message>
        <source>Amount out of range</source>
        <translation>金额超出范围</translation>
    </message>
    <message>
        <source>The input amount is not matched decimal</source>
        <translation>输入的金额与小数位数不符</translation>
    </message>
    <message>
        <source>Total amount of decimal no more than 19</source>
        <translation>总量与小数位数的位数之和不得超过 19</translation>
    </message>
    <message>
        <source>Wallet unavailable</source>
        <translation>钱包不可用</translation>
    </message>
    <message>
        <source>Assets distribute success!</source>
        <translation>资产分发成功！</translation>
    </message>
    <message>
        <source>Add assets distribute success!</source>
        <translation>追加资产分发成功！</translation>
    </message>
    <message>
        <source>Existent asset name</source>
        <translation>资产名称已存在</translation>
    </message>
    <message>
        <source>Asset short name is internal reserved words, not allowed to use</source>
        <translation>资产简称是内部保留字，不允许使用</translation>
    </message>
    <message>
        <source>Asset abbreviation input too long</source>
        <translation>输入的资产简称过长</translation>
    </message>
    <message>
        <source>Existent asset short name</source>
        <translation>资产简称已存在</translation>
    </message>
    <message>
        <source>Asset description input too long</source>
        <translation>输入的资产描述过长</translation>
    </message>
    <message>
        <source>Asset unit is internal reserved words, not allowed to use</source>
        <translation>资产单位是内部保留字，不允许使用</translation>
    </message>
    <message>
        <source>Asset units input too long</source>
        <translation>输入的资产单位过长</translation>
    </message>
    <message>
        <source>Invalid asset total amount</source>
        <translation>无效的资产总量</translation>
    </message>
    <message>
        <source>Invalid first issue amount</source>
        <translation>无效的首次发行数量</translation>
    </message>
    <message>
        <source>First issue amount exceed total amount</source>
        <translation>首次发行数量超过总量</translation>
    </message>
    <message>
        <source>Invalid asset decimals</source>
        <translation>无效的资产小数位数</translation>
    </message>
    <message>
        <source>Invalid candy amount</source>
        <translation>无效的糖果数量</translation>
    </message>
    <message>
        <source>Candy amount exceed first issue amount</source>
        <translation>糖果数量超过首次发行数量</translation>
    </message>
    <message>
        <source>Invalid candy expired (min: %1, max: %2)</source>
        <translation>无效的糖果过期时间（最小：%1，最大：%2）</translation>
    </message>
    <message>
        <source>Invalid first actual amount (min: 100)</source>
        <translation>无效的首次实际数量（最小：100）</translation>
    </message>
    <message>
        <source>Remark input too long</source>
        <translation>输入的备注过长</translation>
    </message>
    <message>
        <source>Existent asset</source>
        <translation>资产已存在</translation>
    </message>
    <message>
        <source>Peer-to-peer functionality missing or disabled</source>
        <translation>点对点功能缺失或已禁用</translation>
    </message>
    <message>
        <source>Invalid cancelled vesk amount</source>
        <translation>无效的销毁 vesk 金额</translation>
    </message>
    <message>
        <source>Insufficient vesk funds,distribute the assets need to consume %1</source>
        <translation>vesk 余额不足，分发资产需要消耗 %1</translation>
    </message>
    <message>
        <source>Put candy max %1 times, current can put %2 times. </source>
        <translation>最多可发放糖果 %1 次，当前还可发放 %2 次。</translation>
    </message>
    <message>
        <source>Distribute assets need to consume %1 %2, are you sure to distribute?</source>
        <translation>分发资产需要消耗 %1 %2，确定要分发吗？</translation>
    </message>
    <message>
        <source>The burn amount changed while you were asked: please distribute again.</source>
        <translation>询问期间销毁金额已变化：请重新分发。</translation>
    </message>
    <message>
        <source>Issue asset failed, please check your wallet and try again later!</source>
        <translation>发行资产失败，请检查您的钱包并稍后重试！</translation>
    </message>
    <message>
        <source>Current can add:%1</source>
        <translation>当前可追加：%1</translation>
    </message>
    <message>
        <source>Please select asset name</source>
        <translation>请选择资产名称</translation>
    </message>
    <message>
        <source>Invalid asset name</source>
        <translation>无效的资产名称</translation>
    </message>
    <message>
        <source>Non-existent asset id</source>
        <translation>不存在的资产 ID</translation>
    </message>
    <message>
        <source>You are not the admin</source>
        <translation>您不是管理员</translation>
    </message>
    <message>
        <source>The total amount of add assets cannot be 0</source>
        <translation>追加资产的总量不能为 0</translation>
    </message>
    <message>
        <source>Cannot read the amounts added to the asset</source>
        <translation>无法读取追加到该资产的数量</translation>
    </message>
    <message>
        <source>All the assets have been distributed, and they should not be added</source>
        <translation>所有资产均已分发，不应再追加</translation>
    </message>
    <message>
        <source>Current Available: %1, asset can not be added</source>
        <translation>当前可用：%1，无法追加资产</translation>
    </message>
    <message>
        <source>Insufficient vesk funds,add distribute the assets need to consume %1</source>
        <translation>vesk 余额不足，追加分发资产需要消耗 %1</translation>
    </message>
    <message>
        <source>Please transfer at least 0.01 %1 to address(%2).</source>
        <translation>请向地址（%2）转账至少 0.01 %1。</translation>
    </message>
    <message>
        <source>you are going to add:%1,are you sure you wish to add distribute?</source>
        <translation>您将追加：%1，确定要追加分发吗？</translation>
    </message>
    <message>
        <source>Add-issue asset failed, please check your wallet and try again later!</source>
        <translation>追加发行资产失败，请检查您的钱包并稍后重试！</translation>
    </message>
    <message>
        <source>Invalid amount</source>
        <translation>金额无效</translation>
    </message>
    <message>
        <source>The amount has more decimal places than the asset&apos;s %1</source>
        <translation>金额的小数位数超过了该资产的 %1 位</translation>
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
        <translation>资产名称</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Address / Label</source>
        <translation>地址 / 标签</translation>
    </message>
    <message>
        <source>Date and time that the assets was distributed.</source>
        <translation>资产分发的日期和时间。</translation>
    </message>
    <message>
        <source>Assets name of distribute.</source>
        <translation>分发的资产名称。</translation>
    </message>
    <message>
        <source>Type of assets distribute.</source>
        <translation>资产分发的类型。</translation>
    </message>
    <message>
        <source>User-defined intent/purpose of the assets distribute.</source>
        <translation>用户定义的资产分发意图/目的。</translation>
    </message>
    <message>
        <source>Amount removed from or added to balance.</source>
        <translation>从余额中扣除或增加的金额。</translation>
    </message>
</context>
<context>
    <name>AssetsDistributeRecordView</name>
    <message>
        <source>Enter assets name to search</source>
        <translation>输入资产名称进行搜索</translation>
    </message>
    <message>
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>First Distribute</source>
        <translation>首次分发</translation>
    </message>
    <message>
        <source>Add Distribute</source>
        <translation>追加分发</translation>
    </message>
    <message>
        <source>Enter address or label to search</source>
        <translation>输入地址或标签进行搜索</translation>
    </message>
    <message>
        <source>Copy asset ID</source>
        <translation>复制资产 ID</translation>
    </message>
    <message>
        <source>Export Assets Distribute History</source>
        <translation>导出资产分发记录</translation>
    </message>
    <message>
        <source>There was an error trying to save the assets distribute history to %1: %2.</source>
        <translation>尝试将资产分发记录保存到 %1 时出错：%2。</translation>
    </message>
    <message>
        <source>The assets distribute history was successfully saved to %1.</source>
        <translation>资产分发记录已成功保存到 %1。</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>已确认</translation>
    </message>
    <message>
        <source>Watch-only</source>
        <translation>仅观察</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Asset Name</source>
        <translation>资产名称</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>标签</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>地址</translation>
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
        <translation>窗体</translation>
    </message>
    <message>
        <source>Distribute</source>
        <translation>分发</translation>
    </message>
    <message>
        <source>Distribute Record</source>
        <translation>分发记录</translation>
    </message>
</context>
<context>
    <name>BanTableModel</name>
    <message>
        <source>IP/Netmask</source>
        <translation>IP/子网掩码</translation>
    </message>
    <message>
        <source>Banned Until</source>
        <translation>禁止至</translation>
    </message>
</context>
<context>
    <name>CandyPage</name>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
    <message>
        <source>Put Candy</source>
        <translation>发放糖果</translation>
    </message>
    <message>
        <source>Assets</source>
        <translation>资产</translation>
    </message>
    <message>
        <source>Candy expire time:</source>
        <translation>糖果过期时间：</translation>
    </message>
    <message>
        <source>Asset candy ratio:</source>
        <translation>资产糖果比例：</translation>
    </message>
    <message>
        <source>Assets Total 1‰ </source>
        <translation>资产总量 1‰ </translation>
    </message>
    <message>
        <source>Assets Total 10%</source>
        <translation>资产总量 10%</translation>
    </message>
    <message>
        <source>Comment:</source>
        <translation>备注：</translation>
    </message>
    <message>
        <source>25000</source>
        <translation>25000</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Get Candy</source>
        <translation>领取糖果</translation>
    </message>
    <message>
        <source>Release time</source>
        <translation>发放时间</translation>
    </message>
    <message>
        <source>Assets name</source>
        <translation>资产名称</translation>
    </message>
    <message>
        <source>Total candies</source>
        <translation>糖果总量</translation>
    </message>
    <message>
        <source>Expire time</source>
        <translation>过期时间</translation>
    </message>
    <message>
        <source>Operate</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>First</source>
        <translation>首页</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>上一页</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一页</translation>
    </message>
    <message>
        <source>Last</source>
        <translation>末页</translation>
    </message>
    <message>
        <source>Total 1</source>
        <translation>共 1 页</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>跳转</translation>
    </message>
    <message>
        <source>Get History</source>
        <translation>领取记录</translation>
    </message>
    <message>
        <source>Get candy need wait about %1 minutes</source>
        <translation>领取糖果需要等待约 %1 分钟</translation>
    </message>
    <message>
        <source>Get candy need wait about %1 hours</source>
        <translation>领取糖果需要等待约 %1 小时</translation>
    </message>
    <message>
        <source>Get candy need wait about %1 hours %2 minutes</source>
        <translation>领取糖果需要等待约 %1 小时 %2 分钟</translation>
    </message>
    <message>
        <source>The minimum %1 month, the maximum %2 months</source>
        <translation>最少 %1 个月，最多 %2 个月</translation>
    </message>
    <message>
        <source>Getting candy, please wait.</source>
        <translation>正在领取糖果，请稍候。</translation>
    </message>
    <message>
        <source>Please select asset name</source>
        <translation>请选择资产名称</translation>
    </message>
    <message>
        <source>Invalid asset name</source>
        <translation>无效的资产名称</translation>
    </message>
    <message>
        <source>Invalid candy expired (min: %1, max: %2)</source>
        <translation>无效的糖果过期时间（最小：%1，最大：%2）</translation>
    </message>
    <message>
        <source>Send candy failed</source>
        <translation>发送糖果失败</translation>
    </message>
    <message>
        <source>Remark maximum 500 character.</source>
        <translation>备注最多 500 个字符。</translation>
    </message>
    <message>
        <source>Put Candy success!</source>
        <translation>发放糖果成功！</translation>
    </message>
    <message>
        <source>Put candy times used up</source>
        <translation>发放糖果次数已用完</translation>
    </message>
    <message>
        <source>Non-existent asset id</source>
        <translation>不存在的资产 ID</translation>
    </message>
    <message>
        <source>You are not the admin</source>
        <translation>您不是管理员</translation>
    </message>
    <message>
        <source>Amount out of range</source>
        <translation>金额超出范围</translation>
    </message>
    <message>
        <source>Invalid amount</source>
        <translation>无效的金额</translation>
    </message>
    <message>
        <source>Invalid asset candy amount</source>
        <translation>无效的资产糖果数量</translation>
    </message>
    <message>
        <source>Invalid remarks</source>
        <translation>无效的备注</translation>
    </message>
    <message>
        <source>Peer-to-peer functionality missing or disabled.</source>
        <translation>点对点功能缺失或已禁用。</translation>
    </message>
    <message>
        <source>Insufficient vesk funds</source>
        <translation>vesk 余额不足</translation>
    </message>
    <message>
        <source>All distribute assets have been used, can not put candy</source>
        <translation>所有分发的资产均已使用，无法发放糖果</translation>
    </message>
    <message>
        <source>You are going put candy: %1, current available assets: %2, can not put candy</source>
        <translation>您将发放糖果：%1，当前可用资产：%2，无法发放糖果</translation>
    </message>
    <message>
        <source>Put candy max %1 times, current can put %2 times. Current distribute assets: %3, you are going put candy: %4, are you sure you wish to put candy?</source>
        <translation>最多可发放糖果 %1 次，当前还可发放 %2 次。当前分发的资产：%3，您将发放糖果：%4，确定要发放糖果吗？</translation>
    </message>
    <message>
        <source>Put candy failed, please check your wallet and try again later!</source>
        <translation>发放糖果失败，请检查您的钱包并稍后重试！</translation>
    </message>
    <message>
        <source>Total %1</source>
        <translation>共 %1 页</translation>
    </message>
    <message>
        <source>Get</source>
        <translation>领取</translation>
    </message>
    <message>
        <source>A candy claim is still running: wait for its end before the next.</source>
        <translation>一次糖果领取仍在进行中：请等它结束后再领取下一次。</translation>
    </message>
    <message>
        <source>Peer-to-peer functionality missing or disabled</source>
        <translation>点对点功能缺失或已禁用</translation>
    </message>
    <message>
        <source>Invalid candy amount</source>
        <translation>无效的糖果数量</translation>
    </message>
    <message>
        <source>Get candy transaction height fail</source>
        <translation>获取糖果交易高度失败</translation>
    </message>
    <message>
        <source>Candy expired</source>
        <translation>糖果已过期</translation>
    </message>
    <message>
        <source>get all address vesk amount failed</source>
        <translation>获取所有地址的 vesk 金额失败</translation>
    </message>
    <message>
        <source>get total vesk amount failed</source>
        <translation>获取 vesk 总金额失败</translation>
    </message>
    <message>
        <source>Send candy transaction successfully</source>
        <translation>糖果交易发送成功</translation>
    </message>
    <message numerus="yes">
        <source>%n month(s)</source>
        <translation>
            <numerusform>%n 个月</numerusform>
        </translation>
    </message>
    <message>
        <source>month(s)</source>
        <translation>个月</translation>
    </message>
    <message>
        <source>Still collecting the candy this wallet can claim: the list shows here once it is complete.</source>
        <translation>仍在收集此钱包可领取的糖果：收集完成后列表将显示在这里。</translation>
    </message>
    <message>
        <source>No candy to claim: none released is open to this wallet&apos;s addresses.</source>
        <translation>没有可领取的糖果：已发放的糖果中没有此钱包地址可领取的。</translation>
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
        <translation>资产名称</translation>
    </message>
    <message>
        <source>Address / Label</source>
        <translation>地址 / 标签</translation>
    </message>
    <message>
        <source>Assets amount</source>
        <translation>资产数量</translation>
    </message>
    <message>
        <source>Date and time that the candy was received.</source>
        <translation>收到糖果的日期和时间。</translation>
    </message>
    <message>
        <source>The Assets name of the candy.</source>
        <translation>糖果的资产名称。</translation>
    </message>
    <message>
        <source>User-defined intent/purpose of the candy receive.</source>
        <translation>用户定义的糖果接收意图/目的。</translation>
    </message>
    <message>
        <source>Amount removed from or added to balance.</source>
        <translation>从余额中扣除或增加的金额。</translation>
    </message>
</context>
<context>
    <name>CandyView</name>
    <message>
        <source>Enter assets name to search</source>
        <translation>输入资产名称进行搜索</translation>
    </message>
    <message>
        <source>Enter address or label to search</source>
        <translation>输入地址或标签进行搜索</translation>
    </message>
    <message>
        <source>Export Get Candy History</source>
        <translation>导出糖果领取记录</translation>
    </message>
    <message>
        <source>There was an error trying to save the get candy history to %1: %2.</source>
        <translation>尝试将糖果领取记录保存到 %1 时出错：%2。</translation>
    </message>
    <message>
        <source>The get candy history was successfully saved to %1.</source>
        <translation>糖果领取记录已成功保存到 %1。</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>已确认</translation>
    </message>
    <message>
        <source>Watch-only</source>
        <translation>仅观察</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Asset Name</source>
        <translation>资产名称</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>标签</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>地址</translation>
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
        <translation>总计：%1（兼容 QX：%2 / 已启用：%3）</translation>
    </message>
    <message>
        <source>Network Alert</source>
        <translation>网络警报</translation>
    </message>
</context>
<context>
    <name>CoinControlDialog</name>
    <message>
        <source>Coin Selection</source>
        <translation>选择币</translation>
    </message>
    <message>
        <source>Quantity:</source>
        <translation>数量：</translation>
    </message>
    <message>
        <source>Bytes:</source>
        <translation>字节数：</translation>
    </message>
    <message>
        <source>Amount:</source>
        <translation>金额：</translation>
    </message>
    <message>
        <source>Dust:</source>
        <translation>粉尘：</translation>
    </message>
    <message>
        <source>Fee:</source>
        <translation>手续费：</translation>
    </message>
    <message>
        <source>After Fee:</source>
        <translation>扣除手续费后：</translation>
    </message>
    <message>
        <source>Change:</source>
        <translation>找零：</translation>
    </message>
    <message>
        <source>(un)select all</source>
        <translation>全选/全不选</translation>
    </message>
    <message>
        <source>toggle freeze state</source>
        <translation>切换冻结状态</translation>
    </message>
    <message>
        <source>Tree mode</source>
        <translation>树状模式</translation>
    </message>
    <message>
        <source>List mode</source>
        <translation>列表模式</translation>
    </message>
    <message>
        <source>(1 frozen)</source>
        <translation>（1 个已冻结）</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>金额</translation>
    </message>
    <message>
        <source>Received with label</source>
        <translation>收款标签</translation>
    </message>
    <message>
        <source>Received with address</source>
        <translation>收款地址</translation>
    </message>
    <message>
        <source>QX Rounds</source>
        <translation>QX 轮数</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Confirmations</source>
        <translation>确认数</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>已确认</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>复制地址</translation>
    </message>
    <message>
        <source>Copy label</source>
        <translation>复制标签</translation>
    </message>
    <message>
        <source>Copy amount</source>
        <translation>复制金额</translation>
    </message>
    <message>
        <source>Copy transaction ID</source>
        <translation>复制交易 ID</translation>
    </message>
    <message>
        <source>Freeze unspent</source>
        <translation>冻结未花费输出</translation>
    </message>
    <message>
        <source>Unfreeze unspent</source>
        <translation>解冻未花费输出</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>（无标签）</translation>
    </message>
    <message>
        <source>change from %1 (%2)</source>
        <translation>来自 %1 的找零 (%2)</translation>
    </message>
    <message>
        <source>(change)</source>
        <translation>（找零）</translation>
    </message>
    <message>
        <source>n/a</source>
        <translation>不适用</translation>
    </message>
    <message>
        <source>Non-anonymized input selected. &lt;b&gt;Quelmix will be disabled.&lt;/b&gt;&lt;br&gt;&lt;br&gt;If you still want to use Quelmix, please deselect all non-nonymized inputs first and then check Quelmix checkbox again.</source>
        <translation>已选择未匿名化的输入。&lt;b&gt;Quelmix 将被禁用。&lt;/b&gt;&lt;br&gt;&lt;br&gt;如果您仍想使用 Quelmix，请先取消选择所有未匿名化的输入，然后再次勾选 Quelmix 复选框。</translation>
    </message>
    <message>
        <source>Please switch to &quot;List mode&quot; to use this function.</source>
        <translation>请切换到“列表模式”以使用此功能。</translation>
    </message>
    <message>
        <source>(%1 frozen)</source>
        <translation>（%1 个已冻结）</translation>
    </message>
    <message>
        <source>Copy quantity</source>
        <translation>复制数量</translation>
    </message>
    <message>
        <source>Copy fee</source>
        <translation>复制手续费</translation>
    </message>
    <message>
        <source>Copy after fee</source>
        <translation>复制扣除手续费后金额</translation>
    </message>
    <message>
        <source>Copy bytes</source>
        <translation>复制字节数</translation>
    </message>
    <message>
        <source>Copy dust</source>
        <translation>复制粉尘</translation>
    </message>
    <message>
        <source>Copy change</source>
        <translation>复制找零</translation>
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
        <translation>如果任何收款人收到的金额低于当前的粉尘阈值，此标签将变为红色。</translation>
    </message>
    <message>
        <source>Can vary +/- %1 zell(s) per input.</source>
        <translation>每个输入可能浮动 +/- %1 zell。</translation>
    </message>
</context>
<context>
    <name>CSVModelWriter</name>
    <message>
        <source>the folder %1 does not exist</source>
        <translation>文件夹 %1 不存在</translation>
    </message>
</context>
<context>
    <name>EditAddressDialog</name>
    <message>
        <source>Edit Address</source>
        <translation>编辑地址</translation>
    </message>
    <message>
        <source>&amp;Label</source>
        <translation>标签(&amp;L)</translation>
    </message>
    <message>
        <source>The label associated with this address list entry</source>
        <translation>与此地址列表条目关联的标签</translation>
    </message>
    <message>
        <source>&amp;Address</source>
        <translation>地址(&amp;A)</translation>
    </message>
    <message>
        <source>The address associated with this address list entry. This can only be modified for sending addresses.</source>
        <translation>与此地址列表条目关联的地址。只有发送地址可以修改。</translation>
    </message>
    <message>
        <source>New receiving address</source>
        <translation>新建接收地址</translation>
    </message>
    <message>
        <source>New sending address</source>
        <translation>新建发送地址</translation>
    </message>
    <message>
        <source>Edit receiving address</source>
        <translation>编辑接收地址</translation>
    </message>
    <message>
        <source>Edit sending address</source>
        <translation>编辑发送地址</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>The entered address &quot;%1&quot; is not a valid Vesk address.</source>
        <translation>输入的地址“%1”不是有效的 Vesk 地址。</translation>
    </message>
    <message>
        <source>The entered address &quot;%1&quot; is already in the address book.</source>
        <translation>输入的地址“%1”已在地址簿中。</translation>
    </message>
    <message>
        <source>Could not unlock wallet.</source>
        <translation>无法解锁钱包。</translation>
    </message>
    <message>
        <source>New key generation failed.</source>
        <translation>新密钥生成失败。</translation>
    </message>
</context>
<context>
    <name>FreespaceChecker</name>
    <message>
        <source>A new data directory will be created.</source>
        <translation>将创建新的数据目录。</translation>
    </message>
    <message>
        <source>name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Directory already exists. Add %1 if you intend to create a new directory here.</source>
        <translation>目录已存在。如果您打算在此创建新目录，请添加 %1。</translation>
    </message>
    <message>
        <source>Path already exists, and is not a directory.</source>
        <translation>路径已存在，且不是目录。</translation>
    </message>
    <message>
        <source>Cannot create data directory here.</source>
        <translation>无法在此创建数据目录。</translation>
    </message>
</context>
<context>
    <name>GUIUtil</name>
    <message>
        <source>Cannot open the file</source>
        <translation>无法打开文件</translation>
    </message>
    <message>
        <source>Cannot open the folder</source>
        <translation>无法打开文件夹</translation>
    </message>
    <message>
        <source>The file does not exist:</source>
        <translation>文件不存在：</translation>
    </message>
    <message>
        <source>The folder does not exist:</source>
        <translation>文件夹不存在：</translation>
    </message>
    <message>
        <source>No program on this desktop opens it.</source>
        <translation>此桌面上没有能打开它的程序。</translation>
    </message>
    <message>
        <source>You can open it by hand from its path:</source>
        <translation>您可以按下面的路径手动打开它：</translation>
    </message>
    <message>
        <source>Synchronizing block data</source>
        <translation>正在同步区块数据</translation>
    </message>
    <message>
        <source>The node has not yet received the masternode list from its peers; payments wait until it has.</source>
        <translation>节点尚未从对等节点收到主节点列表；付款将等到收到之后。</translation>
    </message>
    <message>
        <source>A regtest node without masternode peers moves on with the console command &quot;mnsync next&quot; (once per stage).</source>
        <translation>没有主节点对等节点的回归测试网节点可用控制台命令“mnsync next”继续（每个阶段一次）。</translation>
    </message>
    <message>
        <source>The chain is at block %1: assets and applications can be registered from block %2 on, once the node has synced that far.</source>
        <translation>链当前位于区块 %1：节点同步到区块 %2 之后，即可注册资产和应用。</translation>
    </message>
    <message>
        <source>the folder %1 does not exist</source>
        <translation>文件夹 %1 不存在</translation>
    </message>
    <message>
        <source>The transaction cannot be made yet.</source>
        <translation>暂时无法创建该交易。</translation>
    </message>
    <message>
        <source>%1 of the asset&apos;s balance waits for a block: the unconfirmed transactions paying it are at the pool&apos;s chain limit.</source>
        <translation>资产余额中有 %1 正在等待区块：支付它的未确认交易已达到交易池的链长上限。</translation>
    </message>
    <message>
        <source>%1 of the balance waits for a block: the unconfirmed transactions paying it are at the pool&apos;s chain limit.</source>
        <translation>余额中有 %1 正在等待区块：支付它的未确认交易已达到交易池的链长上限。</translation>
    </message>
    <message>
        <source>Try again once the next block has taken them in.</source>
        <translation>请在下一个区块收录它们之后再试。</translation>
    </message>
</context>
<context>
    <name>GetCandyWorker</name>
    <message>
        <source>Get candy failed, please check your wallet and try again later!</source>
        <translation>领取糖果失败，请检查您的钱包并稍后重试！</translation>
    </message>
    <message>
        <source>Failed to get the number of candy already received</source>
        <translation>获取已领取的糖果数量失败</translation>
    </message>
    <message>
        <source>The candy has been picked up</source>
        <translation>糖果已被领完</translation>
    </message>
    <message>
        <source>You have gotten this candy</source>
        <translation>您已领取过此糖果</translation>
    </message>
    <message>
        <source>Invalid candy</source>
        <translation>无效的糖果</translation>
    </message>
</context>
<context>
    <name>HelpMessageDialog</name>
    <message>
        <source>About Vesk Core</source>
        <translation>关于 Vesk Core</translation>
    </message>
    <message>
        <source>Command-line options</source>
        <translation>命令行选项</translation>
    </message>
    <message>
        <source>Usage:</source>
        <translation>用法：</translation>
    </message>
    <message>
        <source>command-line options</source>
        <translation>命令行选项</translation>
    </message>
    <message>
        <source>Quelmix information</source>
        <translation>Quelmix 信息</translation>
    </message>
</context>
<context>
    <name>Intro</name>
    <message>
        <source>Welcome</source>
        <translation>欢迎</translation>
    </message>
    <message>
        <source>Welcome to Vesk Core.</source>
        <translation>欢迎使用 Vesk Core。</translation>
    </message>
    <message>
        <source>As this is the first time the program is launched, you can choose where Vesk Core will store its data.</source>
        <translation>由于这是程序首次启动，您可以选择 Vesk Core 存储数据的位置。</translation>
    </message>
    <message>
        <source>Vesk Core will download and store a copy of the Vesk block chain. At least %1GB of data will be stored in this directory, and it will grow over time. The wallet will also be stored in this directory.</source>
        <translation>Vesk Core 将下载并存储一份 Vesk 区块链的副本。此目录中将至少存储 %1GB 的数据，并且会随时间增长。钱包也将存储在此目录中。</translation>
    </message>
    <message>
        <source>Use the default data directory</source>
        <translation>使用默认数据目录</translation>
    </message>
    <message>
        <source>Use a custom data directory:</source>
        <translation>使用自定义数据目录：</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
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
        <translation>错误：无法创建指定的数据目录“%1”。</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>%1 GB of free space available</source>
        <translation>可用空间 %1 GB</translation>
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
        <translation>类型</translation>
    </message>
    <message>
        <source>Assets name</source>
        <translation>资产名称</translation>
    </message>
    <message>
        <source>Address / Label</source>
        <translation>地址 / 标签</translation>
    </message>
    <message>
        <source>Locked Month</source>
        <translation>锁定月数</translation>
    </message>
    <message>
        <source>Unlocked Height</source>
        <translation>解锁高度</translation>
    </message>
    <message>
        <source>Locked Status</source>
        <translation>锁定状态</translation>
    </message>
    <message>
        <source>Locked transaction status. Hover over this field to show number of confirmations.</source>
        <translation>锁定交易状态。将鼠标悬停在此字段上可显示确认数。</translation>
    </message>
    <message>
        <source>Whether or not a watch-only address is involved in this locked transaction.</source>
        <translation>此锁定交易是否涉及仅观察地址。</translation>
    </message>
    <message>
        <source>Date and time that the locked transaction was received.</source>
        <translation>收到锁定交易的日期和时间。</translation>
    </message>
    <message>
        <source>Type of locked transaction.</source>
        <translation>锁定交易的类型。</translation>
    </message>
    <message>
        <source>User-defined intent/purpose of the locked transaction.</source>
        <translation>用户定义的锁定交易意图/目的。</translation>
    </message>
    <message>
        <source>Locked month of transaction.</source>
        <translation>交易的锁定月数。</translation>
    </message>
    <message>
        <source>Unlocked height of transaction.</source>
        <translation>交易的解锁高度。</translation>
    </message>
    <message>
        <source>Current locked status: locking or unlocked.</source>
        <translation>当前锁定状态：锁定中或已解锁。</translation>
    </message>
    <message>
        <source>Amount removed from or added to locked balance.</source>
        <translation>从锁定余额中扣除或增加的金额。</translation>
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
        <translation>发送至</translation>
    </message>
    <message>
        <source>To yourself</source>
        <translation>发给自己</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>其他</translation>
    </message>
    <message>
        <source>Enter assets name to search</source>
        <translation>输入资产名称进行搜索</translation>
    </message>
    <message>
        <source>Enter address or label to search</source>
        <translation>输入地址或标签进行搜索</translation>
    </message>
    <message>
        <source>Export Locked Transaction History</source>
        <translation>导出锁定交易记录</translation>
    </message>
    <message>
        <source>There was an error trying to save the locked transaction history to %1: %2.</source>
        <translation>尝试将锁定交易记录保存到 %1 时出错：%2。</translation>
    </message>
    <message>
        <source>The locked transaction history was successfully saved to %1.</source>
        <translation>锁定交易记录已成功保存到 %1。</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>已确认</translation>
    </message>
    <message>
        <source>Watch-only</source>
        <translation>仅观察</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Asset Name</source>
        <translation>资产名称</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>标签</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>地址</translation>
    </message>
    <message>
        <source>Locked Month</source>
        <translation>锁定月数</translation>
    </message>
    <message>
        <source>Unlocked Height</source>
        <translation>解锁高度</translation>
    </message>
    <message>
        <source>Locked Status</source>
        <translation>锁定状态</translation>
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
        <translation>窗体</translation>
    </message>
    <message>
        <source>My Masternodes</source>
        <translation>我的主节点</translation>
    </message>
    <message>
        <source>Note: Status of your masternodes in local wallet can potentially be slightly incorrect.&lt;br /&gt;Always wait for wallet to sync additional data and then double check from another node&lt;br /&gt;if your masternode should be running but you still do not see &quot;ENABLED&quot; in &quot;Status&quot; field.</source>
        <translation>注意：本地钱包中主节点的状态可能略有偏差。&lt;br /&gt;如果您的主节点应当正在运行，但“状态”字段中仍未显示“ENABLED”，&lt;br /&gt;请务必等待钱包同步完附加数据，然后从另一个节点再次核对。</translation>
    </message>
    <message>
        <source>Alias</source>
        <translation>别名</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>地址</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>协议</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>活跃时长</translation>
    </message>
    <message>
        <source>Last Seen</source>
        <translation>最后在线</translation>
    </message>
    <message>
        <source>Payee</source>
        <translation>收款人</translation>
    </message>
    <message>
        <source>S&amp;tart alias</source>
        <translation>启动别名(&amp;T)</translation>
    </message>
    <message>
        <source>Start &amp;all</source>
        <translation>全部启动(&amp;A)</translation>
    </message>
    <message>
        <source>Start &amp;MISSING</source>
        <translation>启动缺失的(&amp;M)</translation>
    </message>
    <message>
        <source>&amp;Update status</source>
        <translation>更新状态(&amp;U)</translation>
    </message>
    <message>
        <source>Status will be updated automatically in (sec):</source>
        <translation>状态将自动更新，倒计时（秒）：</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>All Masternodes</source>
        <translation>全部主节点</translation>
    </message>
    <message>
        <source>Filter List:</source>
        <translation>筛选列表：</translation>
    </message>
    <message>
        <source>Filter masternode list</source>
        <translation>筛选主节点列表</translation>
    </message>
    <message>
        <source>Node Count:</source>
        <translation>节点数：</translation>
    </message>
    <message>
        <source>Start alias</source>
        <translation>启动别名</translation>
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
        <translation>确认启动主节点</translation>
    </message>
    <message>
        <source>Are you sure you want to start masternode %1?</source>
        <translation>您确定要启动主节点 %1 吗？</translation>
    </message>
    <message>
        <source>Confirm all masternodes start</source>
        <translation>确认启动所有主节点</translation>
    </message>
    <message>
        <source>Are you sure you want to start ALL masternodes?</source>
        <translation>您确定要启动所有主节点吗？</translation>
    </message>
    <message>
        <source>Command is not available right now</source>
        <translation>命令当前不可用</translation>
    </message>
    <message>
        <source>You can&apos;t use this command until masternode list is synced</source>
        <translation>主节点列表同步完成之前，您无法使用此命令</translation>
    </message>
    <message>
        <source>Confirm missing masternodes start</source>
        <translation>确认启动缺失的主节点</translation>
    </message>
    <message>
        <source>Are you sure you want to start MISSING masternodes?</source>
        <translation>您确定要启动缺失的主节点吗？</translation>
    </message>
    <message>
        <source>Successfully started masternode.</source>
        <translation>主节点启动成功。</translation>
    </message>
    <message>
        <source>Failed to start masternode.</source>
        <translation>主节点启动失败。</translation>
    </message>
    <message>
        <source>Error:</source>
        <translation>错误：</translation>
    </message>
    <message>
        <source>Successfully started %1 masternodes, failed to start %2, total %3</source>
        <translation>成功启动 %1 个主节点，启动失败 %2 个，共 %3 个</translation>
    </message>
    <message>
        <source>masternodes</source>
        <translation>主节点</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>ModalOverlay</name>
    <message>
        <source>Waiting for headers (peers announce %1)...</source>
        <translation>正在等待区块头（节点宣告 %1）...</translation>
    </message>
    <message>
        <source>No peers connected; waiting for one...</source>
        <translation>没有连接的节点；正在等待...</translation>
    </message>
    <message>
        <source>0 (no peer announces more)</source>
        <translation>0（没有节点宣告更多区块）</translation>
    </message>
    <message>
        <source>none</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
    <message>
        <source>Recent transactions may not yet be visible, and therefore your wallet&apos;s balance might be incorrect. This information will be correct once your wallet has finished synchronizing with the Vesk network, as detailed below.</source>
        <translation>最近的交易可能尚未显示，因此您的钱包余额可能不正确。钱包与 Vesk 网络同步完成后，这些信息将会正确，详情如下。</translation>
    </message>
    <message>
        <source>Attempting to spend Vesk that are affected by not-yet-displayed transactions will not be accepted by the network.</source>
        <translation>试图花费受尚未显示的交易影响的 Vesk 将不会被网络接受。</translation>
    </message>
    <message>
        <source>Number of blocks left</source>
        <translation>剩余区块数</translation>
    </message>
    <message>
        <source>Unknown...</source>
        <translation>未知...</translation>
    </message>
    <message>
        <source>Last block time</source>
        <translation>上一区块时间</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>进度</translation>
    </message>
    <message>
        <source>Progress increase per hour</source>
        <translation>每小时进度增加</translation>
    </message>
    <message>
        <source>calculating...</source>
        <translation>正在计算...</translation>
    </message>
    <message>
        <source>Estimated time left until synced</source>
        <translation>预计剩余同步时间</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隐藏</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>Unknown. Syncing Headers (%1)...</source>
        <translation>未知。正在同步区块头 (%1)...</translation>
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
        <translation>配置 Quelmix</translation>
    </message>
    <message>
        <source>Basic Privacy</source>
        <translation>基本隐私</translation>
    </message>
    <message>
        <source>High Privacy</source>
        <translation>高度隐私</translation>
    </message>
    <message>
        <source>Maximum Privacy</source>
        <translation>最高隐私</translation>
    </message>
    <message>
        <source>Please select a privacy level.</source>
        <translation>请选择隐私级别。</translation>
    </message>
    <message>
        <source>Use 2 separate masternodes to mix funds up to 1000 %1</source>
        <translation>使用 2 个不同的主节点混合最多 1000 %1 的资金</translation>
    </message>
    <message>
        <source>Use 8 separate masternodes to mix funds up to 1000 %1</source>
        <translation>使用 8 个不同的主节点混合最多 1000 %1 的资金</translation>
    </message>
    <message>
        <source>Use 16 separate masternodes</source>
        <translation>使用 16 个不同的主节点</translation>
    </message>
    <message>
        <source>This option is the quickest and will cost about ~0.025 %1 to anonymize 1000 %1</source>
        <translation>此选项最快，匿名化 1000 %1 约花费 ~0.025 %1</translation>
    </message>
    <message>
        <source>This option is moderately fast and will cost about 0.05 %1 to anonymize 1000 %1</source>
        <translation>此选项速度适中，匿名化 1000 %1 约花费 0.05 %1</translation>
    </message>
    <message>
        <source>This is the slowest and most secure option. Using maximum anonymity will cost</source>
        <translation>这是最慢也最安全的选项。使用最高匿名度的费用：</translation>
    </message>
    <message>
        <source>0.1 %1 per 1000 %1 you anonymize.</source>
        <translation>每匿名化 1000 %1 花费 0.1 %1。</translation>
    </message>
    <message>
        <source>Quelmix was successfully set to basic (%1 and 2 rounds). You can change this at any time by opening Vesk&apos;s configuration screen.</source>
        <translation>Quelmix 已成功设置为基本（%1 和 2 轮）。您可以随时打开 Vesk 的配置界面更改此设置。</translation>
    </message>
    <message>
        <source>Quelmix was successfully set to high (%1 and 8 rounds). You can change this at any time by opening Vesk&apos;s configuration screen.</source>
        <translation>Quelmix 已成功设置为高度（%1 和 8 轮）。您可以随时打开 Vesk 的配置界面更改此设置。</translation>
    </message>
    <message>
        <source>Quelmix was successfully set to maximum (%1 and 16 rounds). You can change this at any time by opening Vesk&apos;s configuration screen.</source>
        <translation>Quelmix 已成功设置为最高（%1 和 16 轮）。您可以随时打开 Vesk 的配置界面更改此设置。</translation>
    </message>
    <message>
        <source>Quelmix Configuration</source>
        <translation>Quelmix 配置</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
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
        <translation>打开 URI</translation>
    </message>
    <message>
        <source>Open payment request from URI or file</source>
        <translation>从 URI 或文件打开付款请求</translation>
    </message>
    <message>
        <source>URI:</source>
        <translation>URI：</translation>
    </message>
    <message>
        <source>Select payment request file</source>
        <translation>选择付款请求文件</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Select payment request file to open</source>
        <translation>选择要打开的付款请求文件</translation>
    </message>
</context>
<context>
    <name>OptionsDialog</name>
    <message>
        <source>This desktop has no system tray to bring a hidden window back from: the window minimizes to the taskbar, and closing it exits the application.</source>
        <translation>此桌面没有系统托盘，隐藏的窗口无法从那里找回：窗口会最小化到任务栏，关闭窗口即退出程序。</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>选项</translation>
    </message>
    <message>
        <source>&amp;Main</source>
        <translation>主要(&amp;M)</translation>
    </message>
    <message>
        <source>&amp;Start Vesk Core on system login</source>
        <translation>登录系统时启动 Vesk Core(&amp;S)</translation>
    </message>
    <message>
        <source>Automatically start Vesk Core after logging in to the system.</source>
        <translation>登录系统后自动启动 Vesk Core。</translation>
    </message>
    <message>
        <source>Size of &amp;database cache</source>
        <translation>数据库缓存大小(&amp;D)</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>Number of script &amp;verification threads</source>
        <translation>脚本验证线程数(&amp;V)</translation>
    </message>
    <message>
        <source>(0 = auto, &lt;0 = leave that many cores free)</source>
        <translation>（0 = 自动，&lt;0 = 保留这么多核心不用）</translation>
    </message>
    <message>
        <source>W&amp;allet</source>
        <translation>钱包(&amp;A)</translation>
    </message>
    <message>
        <source>Expert</source>
        <translation>专家</translation>
    </message>
    <message>
        <source>Enable coin &amp;control features</source>
        <translation>启用币控制功能(&amp;C)</translation>
    </message>
    <message>
        <source>Whether to show coin control features or not.</source>
        <translation>是否显示币控制功能。</translation>
    </message>
    <message>
        <source>Show Masternodes Tab</source>
        <translation>显示主节点标签页</translation>
    </message>
    <message>
        <source>Show additional tab listing all your masternodes in first sub-tab&lt;br/&gt;and all masternodes on the network in second sub-tab.</source>
        <translation>在第一个子标签页显示您的所有主节点，&lt;br/&gt;在第二个子标签页显示网络上的所有主节点。</translation>
    </message>
    <message>
        <source>Enable advanced Quelmix interface</source>
        <translation>启用高级 Quelmix 界面</translation>
    </message>
    <message>
        <source>Show additional information and buttons for Quelmix on overview screen.</source>
        <translation>在概况界面显示 Quelmix 的附加信息和按钮。</translation>
    </message>
    <message>
        <source>Warn if Quelmix is running out of keys</source>
        <translation>Quelmix 密钥即将用完时发出警告</translation>
    </message>
    <message>
        <source>Show warning dialog when Quelmix detects that wallet has very low number of keys left.</source>
        <translation>当 Quelmix 检测到钱包剩余的密钥很少时显示警告对话框。</translation>
    </message>
    <message>
        <source>Enable Quelmix &amp;multi-session</source>
        <translation>启用 Quelmix 多会话(&amp;M)</translation>
    </message>
    <message>
        <source>Whether to use experimental Quelmix mode with multiple mixing sessions per block.&lt;br/&gt;Note: You must use this feature carefully.&lt;br/&gt;Make sure you always have recent wallet (auto)backup in a safe place!</source>
        <translation>是否使用实验性的 Quelmix 模式，每个区块进行多个混币会话。&lt;br/&gt;注意：您必须谨慎使用此功能。&lt;br/&gt;请确保您始终在安全的地方保存有最近的钱包（自动）备份！</translation>
    </message>
    <message>
        <source>&amp;Spend unconfirmed change</source>
        <translation>花费未确认的找零(&amp;S)</translation>
    </message>
    <message>
        <source>If you disable the spending of unconfirmed change, the change from a transaction&lt;br/&gt;cannot be used until that transaction has at least one confirmation.&lt;br/&gt;This also affects how your balance is computed.</source>
        <translation>如果您禁止花费未确认的找零，交易的找零&lt;br/&gt;在该交易至少有一个确认之前将无法使用。&lt;br/&gt;这也会影响余额的计算方式。</translation>
    </message>
    <message>
        <source>Quelmix rounds to use</source>
        <translation>Quelmix 使用的轮数</translation>
    </message>
    <message>
        <source>This setting determines the amount of individual masternodes that an input will be anonymized through.&lt;br/&gt;More rounds of anonymization gives a higher degree of privacy, but also costs more in fees.</source>
        <translation>此设置决定一个输入经过多少个不同的主节点进行匿名化。&lt;br/&gt;匿名化轮数越多，隐私程度越高，但手续费也越高。</translation>
    </message>
    <message>
        <source>Amount of Vesk to keep anonymized</source>
        <translation>保持匿名化的 Vesk 金额</translation>
    </message>
    <message>
        <source>This amount acts as a threshold to turn off Quelmix once it&apos;s reached.</source>
        <translation>达到此金额后将关闭 Quelmix。</translation>
    </message>
    <message>
        <source>&amp;Network</source>
        <translation>网络(&amp;N)</translation>
    </message>
    <message>
        <source>Map port using &amp;UPnP</source>
        <translation>使用 &amp;UPnP 映射端口</translation>
    </message>
    <message>
        <source>Automatically open the Vesk Core client port on the router. This only works when your router supports UPnP and it is enabled.</source>
        <translation>自动在路由器上打开 Vesk Core 客户端端口。只有当您的路由器支持并启用了 UPnP 时才有效。</translation>
    </message>
    <message>
        <source>Allow incoming connections</source>
        <translation>允许传入连接</translation>
    </message>
    <message>
        <source>Accept connections from outside</source>
        <translation>接受来自外部的连接</translation>
    </message>
    <message>
        <source>&amp;Connect through SOCKS5 proxy (default proxy):</source>
        <translation>通过 SOCKS5 代理连接（默认代理）(&amp;C)：</translation>
    </message>
    <message>
        <source>Connect to the Vesk network through a SOCKS5 proxy.</source>
        <translation>通过 SOCKS5 代理连接到 Vesk 网络。</translation>
    </message>
    <message>
        <source>Proxy &amp;IP:</source>
        <translation>代理 &amp;IP：</translation>
    </message>
    <message>
        <source>IP address of the proxy (e.g. IPv4: 127.0.0.1 / IPv6: ::1)</source>
        <translation>代理的 IP 地址（例如 IPv4：127.0.0.1 / IPv6：::1）</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>端口(&amp;P)：</translation>
    </message>
    <message>
        <source>Port of the proxy (e.g. 9050)</source>
        <translation>代理的端口（例如 9050）</translation>
    </message>
    <message>
        <source>Used for reaching peers via:</source>
        <translation>用于连接节点的网络：</translation>
    </message>
    <message>
        <source>Shows, if the supplied default SOCKS5 proxy is used to reach peers via this network type.</source>
        <translation>显示所提供的默认 SOCKS5 代理是否用于通过此类网络连接节点。</translation>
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
        <translation>使用单独的 SOCKS5 代理通过 Tor 隐藏服务连接节点：</translation>
    </message>
    <message>
        <source>Connect to the Vesk network through a separate SOCKS5 proxy for Tor hidden services.</source>
        <translation>通过用于 Tor 隐藏服务的单独 SOCKS5 代理连接到 Vesk 网络。</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>窗口(&amp;W)</translation>
    </message>
    <message>
        <source>&amp;Hide tray icon</source>
        <translation>隐藏托盘图标(&amp;H)</translation>
    </message>
    <message>
        <source>Hide the icon from the system tray.</source>
        <translation>从系统托盘中隐藏图标。</translation>
    </message>
    <message>
        <source>&amp;Minimize to the tray instead of the taskbar</source>
        <translation>最小化到托盘而不是任务栏(&amp;M)</translation>
    </message>
    <message>
        <source>Show only a tray icon after minimizing the window.</source>
        <translation>最小化窗口后只显示托盘图标。</translation>
    </message>
    <message>
        <source>M&amp;inimize on close</source>
        <translation>关闭时最小化(&amp;I)</translation>
    </message>
    <message>
        <source>Minimize instead of exit the application when the window is closed. When this option is enabled, the application will be closed only after selecting Exit in the menu.</source>
        <translation>关闭窗口时最小化而不是退出程序。启用此选项后，只有在菜单中选择“退出”才会关闭程序。</translation>
    </message>
    <message>
        <source>&amp;Display</source>
        <translation>显示(&amp;D)</translation>
    </message>
    <message>
        <source>User Interface &amp;language:</source>
        <translation>用户界面语言(&amp;L)：</translation>
    </message>
    <message>
        <source>The user interface language can be set here. This setting will take effect after restarting Vesk Core.</source>
        <translation>可以在此设置用户界面的语言。此设置将在重新启动 Vesk Core 后生效。</translation>
    </message>
    <message>
        <source>Language missing or translation incomplete? Help contributing translations here:</source>
        <translation>语言缺失或翻译不完整？请在此帮助贡献翻译：</translation>
    </message>
    <message>
        <source>User Interface Theme:</source>
        <translation>用户界面主题：</translation>
    </message>
    <message>
        <source>&amp;Unit to show amounts in:</source>
        <translation>金额显示单位(&amp;U)：</translation>
    </message>
    <message>
        <source>Choose the default subdivision unit to show in the interface and when sending coins.</source>
        <translation>选择界面中和发送币时默认显示的细分单位。</translation>
    </message>
    <message>
        <source>Decimal digits</source>
        <translation>小数位数</translation>
    </message>
    <message>
        <source>Third party transaction URLs</source>
        <translation>第三方交易网址</translation>
    </message>
    <message>
        <source>Third party URLs (e.g. a block explorer) that appear in the transactions tab as context menu items.&lt;br/&gt;%s in the URL is replaced by transaction hash. Multiple URLs are separated by vertical bar |.</source>
        <translation>出现在交易标签页右键菜单中的第三方网址（例如区块浏览器）。&lt;br/&gt;网址中的 %s 会被替换为交易哈希。多个网址用竖线 | 分隔。</translation>
    </message>
    <message>
        <source>Active command-line options that override above options:</source>
        <translation>覆盖上述选项的有效命令行选项：</translation>
    </message>
    <message>
        <source>Reset all client options to default.</source>
        <translation>将所有客户端选项重置为默认值。</translation>
    </message>
    <message>
        <source>&amp;Reset Options</source>
        <translation>重置选项(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>确定(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
    <message>
        <source>default</source>
        <translation>默认</translation>
    </message>
    <message>
        <source>none</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Confirm options reset</source>
        <translation>确认重置选项</translation>
    </message>
    <message>
        <source>Client restart required to activate changes.</source>
        <translation>需要重新启动客户端才能使更改生效。</translation>
    </message>
    <message>
        <source>Client will be shut down. Do you want to proceed?</source>
        <translation>客户端将关闭。是否继续？</translation>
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
        <translation>此更改需要重新启动客户端。</translation>
    </message>
    <message>
        <source>The supplied proxy address is invalid.</source>
        <translation>提供的代理地址无效。</translation>
    </message>
    <message>
        <source>Amount of %1 to keep anonymized</source>
        <translation>要保持匿名化的 %1 金额</translation>
    </message>
</context>
<context>
    <name>OverViewEntry</name>
    <message>
        <source>name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>total:</source>
        <translation>总计：</translation>
    </message>
    <message>
        <source>Available:</source>
        <translation>可用：</translation>
    </message>
    <message>
        <source>Pending:</source>
        <translation>待确认：</translation>
    </message>
    <message>
        <source>Locked:</source>
        <translation>已锁定：</translation>
    </message>
    <message>
        <source>This is an unauthenticated payment request.</source>
        <translation>这是未经验证的付款请求。</translation>
    </message>
    <message>
        <source>Pay To:</source>
        <translation>付款给：</translation>
    </message>
    <message>
        <source>Remove this entry</source>
        <translation>删除此条目</translation>
    </message>
    <message>
        <source>Memo:</source>
        <translation>备注：</translation>
    </message>
    <message>
        <source>A&amp;mount:</source>
        <translation>金额(&amp;M)：</translation>
    </message>
    <message>
        <source>This is an authenticated payment request.</source>
        <translation>这是已验证的付款请求。</translation>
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
        <translation>待确认：</translation>
    </message>
    <message>
        <source>Locked:</source>
        <translation>已锁定：</translation>
    </message>
    <message>
        <source>Total:</source>
        <translation>总计：</translation>
    </message>
    <message>
        <source>Recent transactions</source>
        <translation>最近的交易</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
    <message>
        <source>Immature:</source>
        <translation>未成熟：</translation>
    </message>
    <message>
        <source>Watch Only Available:</source>
        <translation>仅观察可用：</translation>
    </message>
    <message>
        <source>Watch Only Pending:</source>
        <translation>仅观察待确认：</translation>
    </message>
    <message>
        <source>Watch Only Immature:</source>
        <translation>仅观察未成熟：</translation>
    </message>
    <message>
        <source>Watch Only Locked:</source>
        <translation>仅观察已锁定：</translation>
    </message>
    <message>
        <source>Watch Only Total:</source>
        <translation>仅观察总计：</translation>
    </message>
    <message>
        <source>Mixing</source>
        <translation>混币</translation>
    </message>
    <message>
        <source>The displayed information may be out of date. Your wallet automatically synchronizes with the Vesk network after a connection is established, but this process has not completed yet.</source>
        <translation>显示的信息可能已过时。连接建立后，您的钱包会自动与 Vesk 网络同步，但此过程尚未完成。</translation>
    </message>
    <message>
        <source>Start/Stop Mixing</source>
        <translation>开始/停止混币</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>状态：</translation>
    </message>
    <message>
        <source>Enabled/Disabled</source>
        <translation>启用/禁用</translation>
    </message>
    <message>
        <source>Quelmix Balance:</source>
        <translation>Quelmix 余额：</translation>
    </message>
    <message>
        <source>Amount and Rounds:</source>
        <translation>金额和轮数：</translation>
    </message>
    <message>
        <source>0 VESK / 0 Rounds</source>
        <translation>0 VESK / 0 轮</translation>
    </message>
    <message>
        <source>Submitted Denom:</source>
        <translation>已提交面额：</translation>
    </message>
    <message>
        <source>The denominations you submitted to the Masternode.&lt;br&gt;To mix, other users must submit the exact same denominations.</source>
        <translation>您提交给主节点的面额。&lt;br&gt;要混币，其他用户必须提交完全相同的面额。</translation>
    </message>
    <message>
        <source>n/a</source>
        <translation>不适用</translation>
    </message>
    <message>
        <source>(Last Message)</source>
        <translation>（最后的消息）</translation>
    </message>
    <message>
        <source>Try to manually submit a Quelmix request.</source>
        <translation>尝试手动提交 Quelmix 请求。</translation>
    </message>
    <message>
        <source>Try Mix</source>
        <translation>尝试混币</translation>
    </message>
    <message>
        <source>Reset the current status of Quelmix (can interrupt Quelmix if it&apos;s in the process of Mixing, which can cost you money!)</source>
        <translation>重置 Quelmix 的当前状态（如果 Quelmix 正在混币，可能会中断混币，这可能让您损失资金！）</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重置</translation>
    </message>
    <message>
        <source>Information about Quelmix and Mixing</source>
        <translation>关于 Quelmix 和混币的信息</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>Other assets</source>
        <translation>其他资产</translation>
    </message>
    <message>
        <source>out of sync</source>
        <translation>未同步</translation>
    </message>
    <message>
        <source>Automatic backups are disabled, no mixing available!</source>
        <translation>自动备份已禁用，无法混币！</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>已禁用</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>已启用</translation>
    </message>
    <message>
        <source>Stop Mixing</source>
        <translation>停止混币</translation>
    </message>
    <message>
        <source>Start Mixing</source>
        <translation>开始混币</translation>
    </message>
    <message numerus="yes">
        <source>%n Rounds</source>
        <translation>
            <numerusform>%n 轮</numerusform>
        </translation>
    </message>
    <message>
        <source>No inputs detected</source>
        <translation>未检测到输入</translation>
    </message>
    <message>
        <source>Found enough compatible inputs to anonymize %1</source>
        <translation>找到足够的兼容输入来匿名化 %1</translation>
    </message>
    <message>
        <source>Not enough compatible inputs to anonymize &lt;span style=&apos;color:red;&apos;&gt;%1&lt;/span&gt;,&lt;br&gt;will anonymize &lt;span style=&apos;color:red;&apos;&gt;%2&lt;/span&gt; instead</source>
        <translation>没有足够的兼容输入来匿名化 &lt;span style=&apos;color:red;&apos;&gt;%1&lt;/span&gt;，&lt;br&gt;将改为匿名化 &lt;span style=&apos;color:red;&apos;&gt;%2&lt;/span&gt;</translation>
    </message>
    <message>
        <source>Overall progress</source>
        <translation>总体进度</translation>
    </message>
    <message>
        <source>Denominated</source>
        <translation>已分面额</translation>
    </message>
    <message>
        <source>Mixed</source>
        <translation>已混币</translation>
    </message>
    <message>
        <source>Anonymized</source>
        <translation>已匿名化</translation>
    </message>
    <message numerus="yes">
        <source>Denominated inputs have %5 of %n rounds on average</source>
        <translation>
            <numerusform>已分面额的输入平均已完成 %n 轮中的 %5 轮</numerusform>
        </translation>
    </message>
    <message>
        <source>Quelmix</source>
        <translation>Quelmix</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Very low number of keys left since last automatic backup!</source>
        <translation>自上次自动备份以来剩余的密钥数量非常少！</translation>
    </message>
    <message>
        <source>We are about to create a new automatic backup for you, however &lt;span style=&apos;color:red;&apos;&gt; you should always make sure you have backups saved in some safe place&lt;/span&gt;!</source>
        <translation>我们即将为您创建新的自动备份，但是&lt;span style=&apos;color:red;&apos;&gt;您应始终确保在安全的地方保存了备份&lt;/span&gt;！</translation>
    </message>
    <message>
        <source>Note: You turn this message off in options.</source>
        <translation>注意：您可以在选项中关闭此消息。</translation>
    </message>
    <message>
        <source>WARNING! Something went wrong on automatic backup</source>
        <translation>警告！自动备份出现问题</translation>
    </message>
    <message>
        <source>ERROR! Failed to create automatic backup</source>
        <translation>错误！创建自动备份失败</translation>
    </message>
    <message>
        <source>Mixing is disabled, please close your wallet and fix the issue!</source>
        <translation>混币已禁用，请关闭钱包并修复此问题！</translation>
    </message>
    <message>
        <source>keys left: %1</source>
        <translation>剩余密钥：%1</translation>
    </message>
    <message>
        <source>see debug.log for details.</source>
        <translation>详情请见 debug.log。</translation>
    </message>
    <message>
        <source>WARNING! Failed to replenish keypool, please unlock your wallet to do so.</source>
        <translation>警告！补充密钥池失败，请解锁钱包以进行补充。</translation>
    </message>
    <message>
        <source>Last Quelmix message:</source>
        <translation>最后的 Quelmix 消息：</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>不适用</translation>
    </message>
    <message>
        <source>If you don&apos;t want to see internal Quelmix fees/transactions select &quot;Most Common&quot; as Type on the &quot;Transactions&quot; tab.</source>
        <translation>如果您不想看到 Quelmix 内部的手续费/交易，请在“交易记录”标签页中将类型选为“最常用”。</translation>
    </message>
    <message>
        <source>Quelmix requires at least %1 to use.</source>
        <translation>Quelmix 至少需要 %1 才能使用。</translation>
    </message>
    <message>
        <source>Wallet is locked and user declined to unlock. Disabling Quelmix.</source>
        <translation>钱包已锁定且用户拒绝解锁。正在禁用 Quelmix。</translation>
    </message>
    <message>
        <source>Quelmix was successfully reset.</source>
        <translation>Quelmix 已成功重置。</translation>
    </message>
    <message>
        <source>A masternode does not mix.</source>
        <translation>主节点不进行混币。</translation>
    </message>
    <message>
        <source>Mixing is not started: press &quot;Start Mixing&quot; first.</source>
        <translation>混币尚未开始：请先点击“开始混币”。</translation>
    </message>
    <message>
        <source>The wallet is locked: unlock it for mixing first.</source>
        <translation>钱包已锁定：请先为混币解锁钱包。</translation>
    </message>
</context>
<context>
    <name>PaymentServer</name>
    <message>
        <source>Payment request error</source>
        <translation>付款请求错误</translation>
    </message>
    <message>
        <source>Cannot start vesk: click-to-pay handler</source>
        <translation>无法启动 vesk: 点击付款处理程序</translation>
    </message>
    <message>
        <source>URI handling</source>
        <translation>URI 处理</translation>
    </message>
    <message>
        <source>Payment request fetch URL is invalid: %1</source>
        <translation>付款请求的获取网址无效：%1</translation>
    </message>
    <message>
        <source>URI cannot be parsed! This can be caused by an invalid Vesk address or malformed URI parameters.</source>
        <translation>无法解析 URI！这可能是由无效的 Vesk 地址或格式错误的 URI 参数引起的。</translation>
    </message>
    <message>
        <source>Invalid payment address %1</source>
        <translation>无效的付款地址 %1</translation>
    </message>
    <message>
        <source>Payment request file handling</source>
        <translation>付款请求文件处理</translation>
    </message>
    <message>
        <source>Payment request file cannot be read! This can be caused by an invalid payment request file.</source>
        <translation>无法读取付款请求文件！这可能是由无效的付款请求文件引起的。</translation>
    </message>
    <message>
        <source>Payment requests are fetched only over https, or from a file chosen in the Open URI dialog: %1</source>
        <translation>付款请求只通过 https 获取，或从“打开 URI”对话框中选择的文件获取：%1</translation>
    </message>
    <message>
        <source>Payment request cannot be fetched yet: %1</source>
        <translation>暂时无法获取付款请求：%1</translation>
    </message>
    <message>
        <source>A proxy is configured, but none for IPv4: the payment request from %1 is not fetched.</source>
        <translation>已配置代理，但没有 IPv4 代理：未获取来自 %1 的付款请求。</translation>
    </message>
    <message>
        <source>Fetch the payment request from %1?</source>
        <translation>从 %1 获取付款请求？</translation>
    </message>
    <message>
        <source>Refund from %1</source>
        <translation>来自 %1 的退款</translation>
    </message>
    <message>
        <source>Payment request rejected</source>
        <translation>付款请求被拒绝</translation>
    </message>
    <message>
        <source>Payment request %1 is too large (%2 bytes, allowed %3 bytes).</source>
        <translation>付款请求 %1 过大（%2 字节，允许 %3 字节）。</translation>
    </message>
    <message>
        <source>Error communicating with %1: %2</source>
        <translation>与 %1 通信出错：%2</translation>
    </message>
    <message>
        <source>Payment request cannot be parsed!</source>
        <translation>无法解析付款请求！</translation>
    </message>
    <message>
        <source>Bad response from server %1</source>
        <translation>来自服务器 %1 的响应无效</translation>
    </message>
    <message>
        <source>Network request error</source>
        <translation>网络请求出错</translation>
    </message>
    <message>
        <source>Payment acknowledged</source>
        <translation>付款已确认</translation>
    </message>
    <message>
        <source>Payment request is not initialized.</source>
        <translation>付款请求未初始化。</translation>
    </message>
    <message>
        <source>Payment request network doesn&apos;t match client network.</source>
        <translation>付款请求的网络与客户端网络不匹配。</translation>
    </message>
    <message>
        <source>Payment request expired.</source>
        <translation>付款请求已过期。</translation>
    </message>
    <message>
        <source>Unverified payment requests to custom payment scripts are unsupported.</source>
        <translation>不支持向自定义付款脚本发出未经验证的付款请求。</translation>
    </message>
    <message>
        <source>Invalid payment request.</source>
        <translation>无效的付款请求。</translation>
    </message>
    <message>
        <source>Requested payment amount of %1 is too small (considered dust).</source>
        <translation>请求的付款金额 %1 太小（被视为粉尘）。</translation>
    </message>
</context>
<context>
    <name>PeerTableModel</name>
    <message>
        <source>NodeId</source>
        <translation>节点 ID</translation>
    </message>
    <message>
        <source>Node/Service</source>
        <translation>节点/服务</translation>
    </message>
    <message>
        <source>User Agent</source>
        <translation>用户代理</translation>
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
        <translation>概况</translation>
    </message>
    <message>
        <source>Click the unit to change how amounts are shown</source>
        <translation>点击单位可切换金额的显示方式</translation>
    </message>
    <message>
        <source>  &amp;Overview</source>
        <translation>  概况(&amp;O)</translation>
    </message>
    <message>
        <source>Show general overview of wallet</source>
        <translation>显示钱包概况</translation>
    </message>
    <message>
        <source>  &amp;Send</source>
        <translation>  发送(&amp;S)</translation>
    </message>
    <message>
        <source>Send coins to a Vesk address</source>
        <translation>向 Vesk 地址发送币</translation>
    </message>
    <message>
        <source>  &amp;Receive</source>
        <translation>  接收(&amp;R)</translation>
    </message>
    <message>
        <source>Request payments (generates QR codes and vesk: URIs)</source>
        <translation>请求付款（生成二维码和 vesk: URI）</translation>
    </message>
    <message>
        <source>  &amp;Transactions</source>
        <translation>  交易记录(&amp;T)</translation>
    </message>
    <message>
        <source>Browse transaction history</source>
        <translation>浏览交易记录</translation>
    </message>
    <message>
        <source>  &amp;Locked</source>
        <translation>  锁定(&amp;L)</translation>
    </message>
    <message>
        <source>Browse locked transaction history</source>
        <translation>浏览锁定交易记录</translation>
    </message>
    <message>
        <source>  A&amp;pplications</source>
        <translation>  应用(&amp;P)</translation>
    </message>
    <message>
        <source>Browse applications regist</source>
        <translation>浏览已注册的应用</translation>
    </message>
    <message>
        <source>  &amp;Assets</source>
        <translation>  资产(&amp;A)</translation>
    </message>
    <message>
        <source>Browse Assets distribution</source>
        <translation>浏览资产分发</translation>
    </message>
    <message>
        <source>  &amp;Candy</source>
        <translation>  糖果(&amp;C)</translation>
    </message>
    <message>
        <source>Browse Candy</source>
        <translation>浏览糖果</translation>
    </message>
    <message>
        <source>  &amp;Masternodes</source>
        <translation>  主节点(&amp;M)</translation>
    </message>
    <message>
        <source>Browse masternodes</source>
        <translation>浏览主节点</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>退出(&amp;X)</translation>
    </message>
    <message>
        <source>Quit application</source>
        <translation>退出程序</translation>
    </message>
    <message>
        <source>&amp;About Vesk Core</source>
        <translation>关于 Vesk Core(&amp;A)</translation>
    </message>
    <message>
        <source>Show information about Vesk Core</source>
        <translation>显示 Vesk Core 的相关信息</translation>
    </message>
    <message>
        <source>About &amp;Qt</source>
        <translation>关于 &amp;Qt</translation>
    </message>
    <message>
        <source>Show information about Qt</source>
        <translation>显示 Qt 的相关信息</translation>
    </message>
    <message>
        <source>&amp;Options...</source>
        <translation>选项(&amp;O)...</translation>
    </message>
    <message>
        <source>Modify configuration options for Vesk Core</source>
        <translation>修改 Vesk Core 的配置选项</translation>
    </message>
    <message>
        <source>&amp;Show / Hide</source>
        <translation>显示 / 隐藏(&amp;S)</translation>
    </message>
    <message>
        <source>Show or hide the main Window</source>
        <translation>显示或隐藏主窗口</translation>
    </message>
    <message>
        <source>&amp;Encrypt Wallet...</source>
        <translation>加密钱包(&amp;E)...</translation>
    </message>
    <message>
        <source>Encrypt the private keys that belong to your wallet</source>
        <translation>加密属于您钱包的私钥</translation>
    </message>
    <message>
        <source>&amp;Backup Wallet...</source>
        <translation>备份钱包(&amp;B)...</translation>
    </message>
    <message>
        <source>Backup wallet to another location</source>
        <translation>将钱包备份到其他位置</translation>
    </message>
    <message>
        <source>&amp;Change Passphrase...</source>
        <translation>更改密码(&amp;C)...</translation>
    </message>
    <message>
        <source>Change the passphrase used for wallet encryption</source>
        <translation>更改钱包加密所用的密码</translation>
    </message>
    <message>
        <source>&amp;Unlock Wallet...</source>
        <translation>解锁钱包(&amp;U)...</translation>
    </message>
    <message>
        <source>Unlock wallet</source>
        <translation>解锁钱包</translation>
    </message>
    <message>
        <source>&amp;Lock Wallet</source>
        <translation>锁定钱包(&amp;L)</translation>
    </message>
    <message>
        <source>Sign &amp;message...</source>
        <translation>签名消息(&amp;M)...</translation>
    </message>
    <message>
        <source>Sign messages with your Vesk addresses to prove you own them</source>
        <translation>用您的 Vesk 地址签名消息以证明您拥有它们</translation>
    </message>
    <message>
        <source>&amp;Verify message...</source>
        <translation>验证消息(&amp;V)...</translation>
    </message>
    <message>
        <source>Verify messages to ensure they were signed with specified Vesk addresses</source>
        <translation>验证消息以确保它们是用指定的 Vesk 地址签名的</translation>
    </message>
    <message>
        <source>&amp;Information</source>
        <translation>信息(&amp;I)</translation>
    </message>
    <message>
        <source>Show diagnostic information</source>
        <translation>显示诊断信息</translation>
    </message>
    <message>
        <source>&amp;Debug console</source>
        <translation>调试控制台(&amp;D)</translation>
    </message>
    <message>
        <source>Open debugging console</source>
        <translation>打开调试控制台</translation>
    </message>
    <message>
        <source>&amp;Network Monitor</source>
        <translation>网络监视器(&amp;N)</translation>
    </message>
    <message>
        <source>Show network monitor</source>
        <translation>显示网络监视器</translation>
    </message>
    <message>
        <source>&amp;Peers list</source>
        <translation>节点列表(&amp;P)</translation>
    </message>
    <message>
        <source>Show peers info</source>
        <translation>显示节点信息</translation>
    </message>
    <message>
        <source>Wallet &amp;Repair</source>
        <translation>钱包修复(&amp;R)</translation>
    </message>
    <message>
        <source>Show wallet repair options</source>
        <translation>显示钱包修复选项</translation>
    </message>
    <message>
        <source>Open Wallet &amp;Configuration File</source>
        <translation>打开钱包配置文件(&amp;C)</translation>
    </message>
    <message>
        <source>Open configuration file</source>
        <translation>打开配置文件</translation>
    </message>
    <message>
        <source>Open &amp;Masternode Configuration File</source>
        <translation>打开主节点配置文件(&amp;M)</translation>
    </message>
    <message>
        <source>Open Masternode configuration file</source>
        <translation>打开主节点配置文件</translation>
    </message>
    <message>
        <source>Show Automatic &amp;Backups</source>
        <translation>显示自动备份(&amp;B)</translation>
    </message>
    <message>
        <source>Show automatically created wallet backups</source>
        <translation>显示自动创建的钱包备份</translation>
    </message>
    <message>
        <source>&amp;Sending addresses...</source>
        <translation>发送地址(&amp;S)...</translation>
    </message>
    <message>
        <source>Show the list of used sending addresses and labels</source>
        <translation>显示用过的发送地址和标签列表</translation>
    </message>
    <message>
        <source>&amp;Receiving addresses...</source>
        <translation>接收地址(&amp;R)...</translation>
    </message>
    <message>
        <source>Show the list of used receiving addresses and labels</source>
        <translation>显示用过的接收地址和标签列表</translation>
    </message>
    <message>
        <source>Open &amp;URI...</source>
        <translation>打开 &amp;URI...</translation>
    </message>
    <message>
        <source>Open a vesk: URI or payment request</source>
        <translation>打开 vesk: URI 或付款请求</translation>
    </message>
    <message>
        <source>&amp;Command-line options</source>
        <translation>命令行选项(&amp;C)</translation>
    </message>
    <message>
        <source>Show the Vesk Core help message to get a list with possible Vesk Core command-line options</source>
        <translation>显示 Vesk Core 帮助信息以获得可用的 Vesk Core 命令行选项列表</translation>
    </message>
    <message>
        <source>&amp;Quelmix information</source>
        <translation>Quelmix 信息(&amp;Q)</translation>
    </message>
    <message>
        <source>Show the Quelmix basic information</source>
        <translation>显示 Quelmix 基本信息</translation>
    </message>
    <message>
        <source>Synchronizing with network...</source>
        <translation>正在与网络同步...</translation>
    </message>
    <message>
        <source>Connecting to peers...</source>
        <translation>正在连接到节点...</translation>
    </message>
    <message>
        <source>Catching up...</source>
        <translation>更新中...</translation>
    </message>
    <message>
        <source>Up to date</source>
        <translation>已是最新</translation>
    </message>
    <message>
        <source>Indexing blocks on disk...</source>
        <translation>正在为磁盘上的区块建立索引...</translation>
    </message>
    <message>
        <source>Processing blocks on disk...</source>
        <translation>正在处理磁盘上的区块...</translation>
    </message>
    <message>
        <source>Reindexing blocks on disk...</source>
        <translation>正在重建磁盘上区块的索引...</translation>
    </message>
    <message>
        <source>Syncing Headers (%1%)...</source>
        <translation>正在同步区块头 (%1%)...</translation>
    </message>
    <message>
        <source>%1 behind</source>
        <translation>落后 %1</translation>
    </message>
    <message>
        <source>Last received block was generated %1 ago.</source>
        <translation>最后收到的区块是在 %1 以前生成的。</translation>
    </message>
    <message>
        <source>Transactions after this will not yet be visible.</source>
        <translation>在此之后的交易尚不可见。</translation>
    </message>
    <message>
        <source>Synchronizing additional data: %p%</source>
        <translation>正在同步附加数据：%p%</translation>
    </message>
    <message>
        <source>Network activity disabled</source>
        <translation>网络活动已禁用</translation>
    </message>
    <message>
        <source>HD key generation is &lt;b&gt;enabled&lt;/b&gt;</source>
        <translation>HD 密钥生成&lt;b&gt;已启用&lt;/b&gt;</translation>
    </message>
    <message>
        <source>HD key generation is &lt;b&gt;disabled&lt;/b&gt;</source>
        <translation>HD 密钥生成&lt;b&gt;已禁用&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Wallet is &lt;b&gt;encrypted&lt;/b&gt; and currently &lt;b&gt;unlocked&lt;/b&gt;</source>
        <translation>钱包已被&lt;b&gt;加密&lt;/b&gt;，当前为&lt;b&gt;解锁&lt;/b&gt;状态</translation>
    </message>
    <message>
        <source>Wallet is &lt;b&gt;encrypted&lt;/b&gt; and currently &lt;b&gt;unlocked&lt;/b&gt; for mixing only</source>
        <translation>钱包已被&lt;b&gt;加密&lt;/b&gt;，当前&lt;b&gt;仅为混币解锁&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Wallet is &lt;b&gt;encrypted&lt;/b&gt; and currently &lt;b&gt;locked&lt;/b&gt;</source>
        <translation>钱包已被&lt;b&gt;加密&lt;/b&gt;，当前为&lt;b&gt;锁定&lt;/b&gt;状态</translation>
    </message>
    <message>
        <source>Unit to show amounts in. Click to select another unit.</source>
        <translation>显示金额的单位。点击选择其他单位。</translation>
    </message>
    <message>
        <source>Vesk Core</source>
        <translation>Vesk Core</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>中止</translation>
    </message>
    <message>
        <source>Sent transaction</source>
        <translation>已发送交易</translation>
    </message>
    <message>
        <source>Incoming transaction</source>
        <translation>流入交易</translation>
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
        <translation>金额：%1
</translation>
    </message>
    <message>
        <source>Type: %1
</source>
        <translation>类型：%1
</translation>
    </message>
    <message>
        <source>Label: %1
</source>
        <translation>标签：%1
</translation>
    </message>
    <message>
        <source>Address: %1
</source>
        <translation>地址：%1
</translation>
    </message>
    <message>
        <source>Asset Name: %1
</source>
        <translation>资产名称：%1
</translation>
    </message>
    <message>
        <source>A fatal error occurred. Vesk Core can no longer continue safely and will quit.</source>
        <translation>发生致命错误。Vesk Core 无法再安全运行，即将退出。</translation>
    </message>
    <message>
        <source>Wallet</source>
        <translation>钱包</translation>
    </message>
    <message>
        <source>Node</source>
        <translation>节点</translation>
    </message>
    <message>
        <source>Tabs toolbar</source>
        <translation>标签页工具栏</translation>
    </message>
    <message>
        <source>Vesk Core client</source>
        <translation>Vesk Core 客户端</translation>
    </message>
    <message numerus="yes">
        <source>%n active connection(s) to Vesk network</source>
        <translation>
            <numerusform>已有 %n 个与 Vesk 网络的活动连接</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Processed %n block(s) of transaction history.</source>
        <translation>
            <numerusform>已处理 %n 个区块的交易历史。</numerusform>
        </translation>
    </message>
    <message>
        <source>The last block is recent; the masternode data sync waits for a peer.</source>
        <translation>最新的区块是最近的；主节点数据同步正在等待节点连接。</translation>
    </message>
    <message>
        <source>Additional data waits for peers</source>
        <translation>附加数据等待节点连接</translation>
    </message>
    <message>
        <source>The masternode data comes from peers, and none is connected.</source>
        <translation>主节点数据来自其他节点，当前没有连接任何节点。</translation>
    </message>
    <message>
        <source>(click to read it all)</source>
        <translation>（点击阅读全文）</translation>
    </message>
    <message>
        <source>(1 more warning: click to read them all)</source>
        <translation>（另有 1 条警告：点击阅读全部）</translation>
    </message>
    <message>
        <source>(%1 more warnings: click to read them all)</source>
        <translation>（另有 %1 条警告：点击阅读全部）</translation>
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
            <numerusform>%n 分钟</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s)</source>
        <translation>
            <numerusform>%n 小时</numerusform>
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
            <numerusform>%n 周</numerusform>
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
        <translation>输入 Vesk 地址（例如 %1）</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>金额</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Quelmix Basics&lt;/h3&gt; Quelmix gives you true financial privacy by obscuring the origins of your funds. All the Vesk in your wallet is made up of different &quot;inputs&quot; which you can think of as separate, discrete coins.&lt;br&gt; Quelmix uses an innovative process to mix your inputs with the inputs of two other people, without having your coins ever leave your wallet. You retain control of your money at all times.&lt;hr&gt; &lt;b&gt;The Quelmix process works like this:&lt;/b&gt;&lt;ol type=&quot;1&quot;&gt; &lt;li&gt;Quelmix begins by breaking your transaction inputs down into standard denominations. These denominations are 0.01 VESK, 0.1 VESK, 1 VESK and 10 VESK -- sort of like the paper money you use every day.&lt;/li&gt; &lt;li&gt;Your wallet then sends requests to specially configured software nodes on the network, called &quot;masternodes.&quot; These masternodes are informed then that you are interested in mixing a certain denomination. No identifiable information is sent to the masternodes, so they never know &quot;who&quot; you are.&lt;/li&gt; &lt;li&gt;When two other people send similar messages, indicating that they wish to mix the same denomination, a mixing session begins. The masternode mixes up the inputs and instructs all three users&apos; wallets to pay the now-transformed input back to themselves. Your wallet pays that denomination directly to itself, but in a different address (called a &quot;change address&quot;).&lt;/li&gt; &lt;li&gt;In order to fully obscure your funds, your wallet must repeat this process a number of times with each denomination. Each time the process is completed, it&apos;s called a &quot;round.&quot; Each round of Quelmix makes it exponentially more difficult to determine where your funds originated.&lt;/li&gt; &lt;li&gt;This mixing process happens in the background without any intervention on your part. When you wish to make a transaction, your funds will already be mixed.&lt;/li&gt; &lt;/ol&gt; &lt;hr&gt;&lt;b&gt;IMPORTANT:&lt;/b&gt; Your wallet only contains 1000 of these &quot;change addresses.&quot; Every time a mixing event happens, up to 9 of your addresses are used up. This means those 1000 addresses last for about 100 mixing events. When 900 of them are used, your wallet must create more addresses. It can only do this, however, if you have automatic backups enabled.&lt;br&gt; Consequently, users who have backups disabled will also have Quelmix disabled. &lt;hr&gt;</source>
        <translation>&lt;h3&gt;Quelmix 基础知识&lt;/h3&gt; Quelmix 通过隐藏资金来源为您提供真正的财务隐私。您钱包中的所有 Vesk 都由不同的“输入”组成，您可以把它们看作一枚枚独立的硬币。&lt;br&gt; Quelmix 使用一种创新的流程，将您的输入与另外两个人的输入混合，而您的币始终不会离开您的钱包。您始终掌控着自己的资金。&lt;hr&gt; &lt;b&gt;Quelmix 的流程如下：&lt;/b&gt;&lt;ol type=&quot;1&quot;&gt; &lt;li&gt;Quelmix 首先将您的交易输入拆分为标准面额。这些面额为 0.01 VESK、0.1 VESK、1 VESK 和 10 VESK，有点像您每天使用的纸币。&lt;/li&gt; &lt;li&gt;然后您的钱包向网络上经过专门配置的软件节点发送请求，这些节点称为“主节点”。主节点会得知您有意混合某一面额。不会向主节点发送任何可识别身份的信息，所以它们永远不会知道您是“谁”。&lt;/li&gt; &lt;li&gt;当另外两个人发送类似的消息，表示希望混合相同的面额时，混币会话便开始。主节点将输入混合，并指示三位用户的钱包把转换后的输入支付回自己。您的钱包把该面额直接支付给自己，但使用的是另一个地址（称为“找零地址”）。&lt;/li&gt; &lt;li&gt;为了完全隐藏您的资金，您的钱包必须对每种面额重复此过程若干次。每完成一次该过程，称为一“轮”。Quelmix 每多一轮，确定您资金来源的难度就呈指数级增加。&lt;/li&gt; &lt;li&gt;混币过程在后台进行，无需您进行任何干预。当您想进行交易时，您的资金已经混合好了。&lt;/li&gt; &lt;/ol&gt; &lt;hr&gt;&lt;b&gt;重要：&lt;/b&gt;您的钱包只包含 1000 个这样的“找零地址”。每发生一次混币，最多会用掉您的 9 个地址。这意味着这 1000 个地址大约可以用于 100 次混币。当其中 900 个被用掉后，您的钱包必须创建更多地址。但只有在您启用了自动备份时才能这样做。&lt;br&gt; 因此，禁用备份的用户也会禁用 Quelmix。 &lt;hr&gt;</translation>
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
        <translation>（%1 位）</translation>
    </message>
    <message>
        <source>UI Options:</source>
        <translation>界面选项：</translation>
    </message>
    <message>
        <source>Choose data directory on startup (default: %1)</source>
        <translation>启动时选择数据目录（默认：%1）</translation>
    </message>
    <message>
        <source>Set language, for example &quot;de_DE&quot; (default: system locale)</source>
        <translation>设置语言，例如“de_DE”（默认：系统区域设置）</translation>
    </message>
    <message>
        <source>Start minimized</source>
        <translation>启动时最小化</translation>
    </message>
    <message>
        <source>Set SSL root certificates for payment request (default: -system-)</source>
        <translation>设置付款请求的 SSL 根证书（默认：-system-）</translation>
    </message>
    <message>
        <source>Show splash screen on startup (default: %1)</source>
        <translation>启动时显示启动画面（默认：%1）</translation>
    </message>
    <message>
        <source>Reset all settings changed in the GUI</source>
        <translation>重置在图形界面中更改的所有设置</translation>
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
        <translation>Vesk Core 尚未安全退出...</translation>
    </message>
    <message>
        <source>Error: Specified data directory &quot;%1&quot; does not exist.</source>
        <translation>错误：指定的数据目录“%1”不存在。</translation>
    </message>
    <message>
        <source>Error: Cannot parse configuration file: %1. Only use key=value syntax.</source>
        <translation>错误：无法解析配置文件：%1。请只使用 key=value 语法。</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>错误：%1</translation>
    </message>
    <message>
        <source>Error reading masternode configuration file: %1</source>
        <translation>读取主节点配置文件出错：%1</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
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
        <translation>%1 小时</translation>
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
        <translation>不适用</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 毫秒</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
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
        <translation>保存图片(&amp;S)...</translation>
    </message>
    <message>
        <source>&amp;Copy Image</source>
        <translation>复制图片(&amp;C)</translation>
    </message>
    <message>
        <source>Save QR Code</source>
        <translation>保存二维码</translation>
    </message>
    <message>
        <source>PNG Image (*.png)</source>
        <translation>PNG 图片 (*.png)</translation>
    </message>
</context>
<context>
    <name>RPCConsole</name>
    <message>
        <source>Tools window</source>
        <translation>工具窗口</translation>
    </message>
    <message>
        <source>&amp;Information</source>
        <translation>信息(&amp;I)</translation>
    </message>
    <message>
        <source>General</source>
        <translation>常规</translation>
    </message>
    <message>
        <source>Client name</source>
        <translation>客户端名称</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>不适用</translation>
    </message>
    <message>
        <source>Client version</source>
        <translation>客户端版本</translation>
    </message>
    <message>
        <source>User Agent</source>
        <translation>用户代理</translation>
    </message>
    <message>
        <source>Using BerkeleyDB version</source>
        <translation>使用的 BerkeleyDB 版本</translation>
    </message>
    <message>
        <source>Datadir</source>
        <translation>数据目录</translation>
    </message>
    <message>
        <source>Startup time</source>
        <translation>启动时间</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>网络</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Number of connections</source>
        <translation>连接数</translation>
    </message>
    <message>
        <source>Number of Masternodes</source>
        <translation>主节点数</translation>
    </message>
    <message>
        <source>Block chain</source>
        <translation>区块链</translation>
    </message>
    <message>
        <source>Current number of blocks</source>
        <translation>当前区块数</translation>
    </message>
    <message>
        <source>Last block time</source>
        <translation>上一区块时间</translation>
    </message>
    <message>
        <source>Memory Pool</source>
        <translation>内存池</translation>
    </message>
    <message>
        <source>Debug log file</source>
        <translation>调试日志文件</translation>
    </message>
    <message>
        <source>Open the Vesk Core debug log file from the current data directory. This can take a few seconds for large log files.</source>
        <translation>从当前数据目录打开 Vesk Core 调试日志文件。日志文件较大时可能需要几秒钟。</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>打开(&amp;O)</translation>
    </message>
    <message>
        <source>Current number of transactions</source>
        <translation>当前交易数</translation>
    </message>
    <message>
        <source>Memory usage</source>
        <translation>内存使用</translation>
    </message>
    <message>
        <source>&amp;Console</source>
        <translation>控制台(&amp;C)</translation>
    </message>
    <message>
        <source>Decrease font size</source>
        <translation>减小字号</translation>
    </message>
    <message>
        <source>Increase font size</source>
        <translation>增大字号</translation>
    </message>
    <message>
        <source>Ctrl+L</source>
        <translation>Ctrl+L</translation>
    </message>
    <message>
        <source>Clear console</source>
        <translation>清空控制台</translation>
    </message>
    <message>
        <source>&amp;Network Traffic</source>
        <translation>网络流量(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>清除(&amp;C)</translation>
    </message>
    <message>
        <source>Totals</source>
        <translation>总计</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>已接收</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>已发送</translation>
    </message>
    <message>
        <source>&amp;Peers</source>
        <translation>节点(&amp;P)</translation>
    </message>
    <message>
        <source>Banned peers</source>
        <translation>已禁止的节点</translation>
    </message>
    <message>
        <source>Select a peer to view detailed information.</source>
        <translation>选择一个节点以查看详细信息。</translation>
    </message>
    <message>
        <source>Whitelisted</source>
        <translation>白名单</translation>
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
        <translation>服务</translation>
    </message>
    <message>
        <source>Starting Block</source>
        <translation>起始区块</translation>
    </message>
    <message>
        <source>Synced Headers</source>
        <translation>已同步区块头</translation>
    </message>
    <message>
        <source>Synced Blocks</source>
        <translation>已同步区块</translation>
    </message>
    <message>
        <source>Ban Score</source>
        <translation>禁止分数</translation>
    </message>
    <message>
        <source>Connection Time</source>
        <translation>连接时间</translation>
    </message>
    <message>
        <source>Last Send</source>
        <translation>最后发送</translation>
    </message>
    <message>
        <source>Last Receive</source>
        <translation>最后接收</translation>
    </message>
    <message>
        <source>Ping Time</source>
        <translation>Ping 时间</translation>
    </message>
    <message>
        <source>Ping Wait</source>
        <translation>Ping 等待</translation>
    </message>
    <message>
        <source>The duration of a currently outstanding ping.</source>
        <translation>当前未完成的 ping 已持续的时间。</translation>
    </message>
    <message>
        <source>Min Ping</source>
        <translation>最小 Ping</translation>
    </message>
    <message>
        <source>Time Offset</source>
        <translation>时间偏移</translation>
    </message>
    <message>
        <source>&amp;Wallet Repair</source>
        <translation>钱包修复(&amp;W)</translation>
    </message>
    <message>
        <source>Salvage wallet</source>
        <translation>挽救钱包</translation>
    </message>
    <message>
        <source>Rescan blockchain files</source>
        <translation>重新扫描区块链文件</translation>
    </message>
    <message>
        <source>Recover transactions 1</source>
        <translation>恢复交易 1</translation>
    </message>
    <message>
        <source>Recover transactions 2</source>
        <translation>恢复交易 2</translation>
    </message>
    <message>
        <source>Upgrade wallet format</source>
        <translation>升级钱包格式</translation>
    </message>
    <message>
        <source>The buttons below will restart the wallet with command-line options to repair the wallet, fix issues with corrupt blockhain files or missing/obsolete transactions.</source>
        <translation>下面的按钮将使用命令行选项重启钱包，以修复钱包、修复损坏的区块链文件或丢失/过时的交易。</translation>
    </message>
    <message>
        <source>-salvagewallet: Attempt to recover private keys from a corrupt wallet.dat.</source>
        <translation>-salvagewallet：尝试从损坏的 wallet.dat 中恢复私钥。</translation>
    </message>
    <message>
        <source>-rescan: Rescan the block chain for missing wallet transactions.</source>
        <translation>-rescan：重新扫描区块链以查找丢失的钱包交易。</translation>
    </message>
    <message>
        <source>-zapwallettxes=1: Recover transactions from blockchain (keep meta-data, e.g. account owner).</source>
        <translation>-zapwallettxes=1：从区块链恢复交易（保留元数据，例如账户所有者）。</translation>
    </message>
    <message>
        <source>-zapwallettxes=2: Recover transactions from blockchain (drop meta-data).</source>
        <translation>-zapwallettxes=2：从区块链恢复交易（丢弃元数据）。</translation>
    </message>
    <message>
        <source>-upgradewallet: Upgrade wallet to latest format on startup. (Note: this is NOT an update of the wallet itself!)</source>
        <translation>-upgradewallet：启动时将钱包升级到最新格式。（注意：这“不是”钱包程序本身的更新！）</translation>
    </message>
    <message>
        <source>Wallet repair options.</source>
        <translation>钱包修复选项。</translation>
    </message>
    <message>
        <source>Rebuild index</source>
        <translation>重建索引</translation>
    </message>
    <message>
        <source>-reindex: Rebuild block chain index from current blk000??.dat files.</source>
        <translation>-reindex：从当前的 blk000??.dat 文件重建区块链索引。</translation>
    </message>
    <message>
        <source>Wallet Path</source>
        <translation>钱包路径</translation>
    </message>
    <message>
        <source>&amp;Disconnect</source>
        <translation>断开连接(&amp;D)</translation>
    </message>
    <message>
        <source>1 &amp;hour</source>
        <translation>1 小时(&amp;H)</translation>
    </message>
    <message>
        <source>1 &amp;day</source>
        <translation>1 天(&amp;D)</translation>
    </message>
    <message>
        <source>1 &amp;week</source>
        <translation>1 周(&amp;W)</translation>
    </message>
    <message>
        <source>1 &amp;year</source>
        <translation>1 年(&amp;Y)</translation>
    </message>
    <message>
        <source>Ban for</source>
        <translation>禁止时长</translation>
    </message>
    <message>
        <source>&amp;Unban</source>
        <translation>解除禁止(&amp;U)</translation>
    </message>
    <message>
        <source>Welcome to the Vesk Core RPC console.</source>
        <translation>欢迎使用 Vesk Core RPC 控制台。</translation>
    </message>
    <message>
        <source>Use up and down arrows to navigate history, and &lt;b&gt;Ctrl-L&lt;/b&gt; to clear screen.</source>
        <translation>使用上下方向键浏览历史记录，按 &lt;b&gt;Ctrl-L&lt;/b&gt; 清屏。</translation>
    </message>
    <message>
        <source>Type &lt;b&gt;help&lt;/b&gt; for an overview of available commands.</source>
        <translation>输入 &lt;b&gt;help&lt;/b&gt; 查看可用命令概览。</translation>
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
        <translation>网络活动已禁用</translation>
    </message>
    <message>
        <source>(node id: %1)</source>
        <translation>（节点 ID：%1）</translation>
    </message>
    <message>
        <source>via %1</source>
        <translation>经由 %1</translation>
    </message>
    <message>
        <source>never</source>
        <translation>从未</translation>
    </message>
    <message>
        <source>Inbound</source>
        <translation>传入</translation>
    </message>
    <message>
        <source>Outbound</source>
        <translation>传出</translation>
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
        <translation>使用此表单请求付款。所有字段都是&lt;b&gt;可选的&lt;/b&gt;。</translation>
    </message>
    <message>
        <source>Assets</source>
        <translation>资产</translation>
    </message>
    <message>
        <source>An optional label to associate with the new receiving address.</source>
        <translation>与新接收地址关联的可选标签。</translation>
    </message>
    <message>
        <source>&amp;Label:</source>
        <translation>标签(&amp;L)：</translation>
    </message>
    <message>
        <source>An optional amount to request. Leave this empty or zero to not request a specific amount.</source>
        <translation>可选的请求金额。留空或填零表示不请求特定金额。</translation>
    </message>
    <message>
        <source>&amp;Amount:</source>
        <translation>金额(&amp;A)：</translation>
    </message>
    <message>
        <source>An optional message to attach to the payment request, which will be displayed when the request is opened. Note: The message will not be sent with the payment over the Vesk network.</source>
        <translation>附加到付款请求的可选消息，打开请求时会显示该消息。注意：该消息不会随付款通过 Vesk 网络发送。</translation>
    </message>
    <message>
        <source>&amp;Message:</source>
        <translation>消息(&amp;M)：</translation>
    </message>
    <message>
        <source>An optional message to attach to the payment request, which will be displayed when the request is opened.&lt;br&gt;Note: The message will not be sent with the payment over the Vesk network.</source>
        <translation>附加到付款请求的可选消息，打开请求时会显示该消息。&lt;br&gt;注意：该消息不会随付款通过 Vesk 网络发送。</translation>
    </message>
    <message>
        <source>Reuse one of the previously used receiving addresses.&lt;br&gt;Reusing addresses has security and privacy issues.&lt;br&gt;Do not use this unless re-generating a payment request made before.</source>
        <translation>重用以前用过的某个接收地址。&lt;br&gt;重用地址存在安全和隐私问题。&lt;br&gt;除非要重新生成以前的付款请求，否则请勿使用。</translation>
    </message>
    <message>
        <source>R&amp;euse an existing receiving address (not recommended)</source>
        <translation>重用现有的接收地址（不推荐）(&amp;E)</translation>
    </message>
    <message>
        <source>Request Zaplock</source>
        <translation>请求 Zaplock</translation>
    </message>
    <message>
        <source>&amp;Request payment</source>
        <translation>请求付款(&amp;R)</translation>
    </message>
    <message>
        <source>Clear all fields of the form.</source>
        <translation>清除表单中的所有字段。</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Requested payments history</source>
        <translation>付款请求历史</translation>
    </message>
    <message>
        <source>Show the selected request (does the same as double clicking an entry)</source>
        <translation>显示所选请求（与双击条目的效果相同）</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>Remove the selected entries from the list</source>
        <translation>从列表中移除所选条目</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>移除</translation>
    </message>
    <message>
        <source>Copy URI</source>
        <translation>复制 URI</translation>
    </message>
    <message>
        <source>Copy label</source>
        <translation>复制标签</translation>
    </message>
    <message>
        <source>Copy message</source>
        <translation>复制消息</translation>
    </message>
    <message>
        <source>Copy amount</source>
        <translation>复制金额</translation>
    </message>
    <message>
        <source>Maximum 30 characters</source>
        <translation>最多 30 个字符</translation>
    </message>
    <message>
        <source>Maximum 150 characters</source>
        <translation>最多 150 个字符</translation>
    </message>
    <message>
        <source>Receive</source>
        <translation>接收</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Label input too long</source>
        <translation>标签输入过长</translation>
    </message>
    <message>
        <source>Message input too long</source>
        <translation>消息输入过长</translation>
    </message>
    <message>
        <source>Please select asset</source>
        <translation>请选择资产</translation>
    </message>
    <message>
        <source>Invalid asset name</source>
        <translation>无效的资产名称</translation>
    </message>
    <message>
        <source>New key generation failed.</source>
        <translation>生成新密钥失败。</translation>
    </message>
</context>
<context>
    <name>ReceiveRequestDialog</name>
    <message>
        <source>Copy &amp;URI</source>
        <translation>复制 &amp;URI</translation>
    </message>
    <message>
        <source>&amp;Save Image...</source>
        <translation>保存图片(&amp;S)...</translation>
    </message>
    <message>
        <source>Copy &amp;Address</source>
        <translation>复制地址(&amp;A)</translation>
    </message>
    <message>
        <source>QR Code</source>
        <translation>二维码</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Request payment to %1</source>
        <translation>请求向 %1 付款</translation>
    </message>
    <message>
        <source>Payment information</source>
        <translation>付款信息</translation>
    </message>
    <message>
        <source>URI</source>
        <translation>URI</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>地址</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>金额</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>标签</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>消息</translation>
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
        <translation>生成的 URI 过长，请尝试缩短标签/消息的文本。</translation>
    </message>
    <message>
        <source>Error encoding URI into QR Code.</source>
        <translation>将 URI 编码为二维码时出错。</translation>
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
        <translation>标签</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>消息</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>金额</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>（无标签）</translation>
    </message>
    <message>
        <source>(no message)</source>
        <translation>（无消息）</translation>
    </message>
    <message>
        <source>(no amount)</source>
        <translation>（无金额）</translation>
    </message>
</context>
<context>
    <name>RecordHistoryView</name>
    <message>
        <source>Abandon transaction</source>
        <translation>放弃交易</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>复制地址</translation>
    </message>
    <message>
        <source>Copy label</source>
        <translation>复制标签</translation>
    </message>
    <message>
        <source>Copy amount</source>
        <translation>复制金额</translation>
    </message>
    <message>
        <source>Copy asset name</source>
        <translation>复制资产名称</translation>
    </message>
    <message>
        <source>Copy transaction ID</source>
        <translation>复制交易 ID</translation>
    </message>
    <message>
        <source>Copy raw transaction</source>
        <translation>复制原始交易</translation>
    </message>
    <message>
        <source>Copy full transaction details</source>
        <translation>复制完整交易详情</translation>
    </message>
    <message>
        <source>Edit label</source>
        <translation>编辑标签</translation>
    </message>
    <message>
        <source>Show transaction details</source>
        <translation>显示交易详情</translation>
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
        <translation>本周</translation>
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
        <translation>范围...</translation>
    </message>
    <message>
        <source>Min amount</source>
        <translation>最小金额</translation>
    </message>
    <message>
        <source>Range:</source>
        <translation>范围：</translation>
    </message>
    <message>
        <source>to</source>
        <translation>至</translation>
    </message>
    <message>
        <source>unreasonable date range</source>
        <translation>日期范围不合理</translation>
    </message>
    <message>
        <source>Start date cannot be later than the end date.</source>
        <translation>开始日期不能晚于结束日期。</translation>
    </message>
    <message>
        <source>End date cannot be earlier than start date.</source>
        <translation>结束日期不能早于开始日期。</translation>
    </message>
    <message>
        <source>Comma separated file (*.csv)</source>
        <translation>逗号分隔文件 (*.csv)</translation>
    </message>
    <message>
        <source>Exporting Failed</source>
        <translation>导出失败</translation>
    </message>
    <message>
        <source>Exporting Successful</source>
        <translation>导出成功</translation>
    </message>
</context>
<context>
    <name>SendCoinsDialog</name>
    <message>
        <source>Confirm send assets</source>
        <translation>确认发送资产</translation>
    </message>
    <message>
        <source>The payment request&apos;s amount %1 has more decimals than the asset %2 has (%3).</source>
        <translation>付款请求的金额 %1 的小数位数多于资产 %2 所允许的位数（%3）。</translation>
    </message>
    <message>
        <source>The custom transaction fee must be larger than 0. Set it in the Transaction Fee section, shown with %1 chosen, or choose the recommended fee there.</source>
        <translation>自定义交易费必须大于 0。请在“交易费”一栏中设置（选择 %1 时显示），或在那里选择推荐的交易费。</translation>
    </message>
    <message>
        <source>The custom transaction fee must be larger than 0. Set it in the Transaction Fee section, or choose the recommended fee there.</source>
        <translation>自定义交易费必须大于 0。请在“交易费”一栏中设置，或在那里选择推荐的交易费。</translation>
    </message>
    <message>
        <source>Send Coins</source>
        <translation>发送币</translation>
    </message>
    <message>
        <source>Coin Control Features</source>
        <translation>币控制功能</translation>
    </message>
    <message>
        <source>Inputs...</source>
        <translation>输入...</translation>
    </message>
    <message>
        <source>automatically selected</source>
        <translation>自动选择</translation>
    </message>
    <message>
        <source>Insufficient funds!</source>
        <translation>资金不足！</translation>
    </message>
    <message>
        <source>Quantity:</source>
        <translation>数量：</translation>
    </message>
    <message>
        <source>Bytes:</source>
        <translation>字节：</translation>
    </message>
    <message>
        <source>Amount:</source>
        <translation>金额：</translation>
    </message>
    <message>
        <source>Dust:</source>
        <translation>粉尘：</translation>
    </message>
    <message>
        <source>Fee:</source>
        <translation>手续费：</translation>
    </message>
    <message>
        <source>After Fee:</source>
        <translation>扣除手续费后：</translation>
    </message>
    <message>
        <source>Change:</source>
        <translation>找零：</translation>
    </message>
    <message>
        <source>If this is activated, but the change address is empty or invalid, change will be sent to a newly generated address.</source>
        <translation>如果启用此项，但找零地址为空或无效，找零将发送到新生成的地址。</translation>
    </message>
    <message>
        <source>Custom change address</source>
        <translation>自定义找零地址</translation>
    </message>
    <message>
        <source>Assets</source>
        <translation>资产</translation>
    </message>
    <message>
        <source>Transaction Fee:</source>
        <translation>交易手续费：</translation>
    </message>
    <message>
        <source>Choose...</source>
        <translation>选择...</translation>
    </message>
    <message>
        <source>collapse fee-settings</source>
        <translation>折叠手续费设置</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隐藏</translation>
    </message>
    <message>
        <source>Recommended:</source>
        <translation>推荐：</translation>
    </message>
    <message>
        <source>(Smart fee not initialized yet. This usually takes a few blocks...)</source>
        <translation>（智能手续费尚未初始化。这通常需要几个区块...）</translation>
    </message>
    <message>
        <source>Confirmation time:</source>
        <translation>确认时间：</translation>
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
        <translation>自定义：</translation>
    </message>
    <message>
        <source>If the custom fee is set to 1000 zells and the transaction is only 250 bytes, then &quot;per kilobyte&quot; only pays 250 zells in fee,&lt;br /&gt;while &quot;at least&quot; pays 1000 zells. For transactions bigger than a kilobyte both pay by kilobyte.</source>
        <translation>如果自定义手续费设为 1000 zell，而交易只有 250 字节，则“每千字节”只支付 250 zell 手续费，&lt;br /&gt;而“最少”支付 1000 zell。对于大于一千字节的交易，两者都按千字节支付。</translation>
    </message>
    <message>
        <source>per kilobyte</source>
        <translation>每千字节</translation>
    </message>
    <message>
        <source>If the custom fee is set to 1000 zells and the transaction is only 250 bytes, then &quot;per kilobyte&quot; only pays 250 zells in fee,&lt;br /&gt;while &quot;total at least&quot; pays 1000 zells. For transactions bigger than a kilobyte both pay by kilobyte.</source>
        <translation>如果自定义手续费设为 1000 zell，而交易只有 250 字节，则“每千字节”只支付 250 zell 手续费，&lt;br /&gt;而“总计最少”支付 1000 zell。对于大于一千字节的交易，两者都按千字节支付。</translation>
    </message>
    <message>
        <source>total at least</source>
        <translation>总计最少</translation>
    </message>
    <message>
        <source>Paying only the minimum fee is just fine as long as there is less transaction volume than space in the blocks.&lt;br /&gt;But be aware that this can end up in a never confirming transaction once there is more demand for vesk transactions than the network can process.</source>
        <translation>只要交易量小于区块空间，只支付最低手续费就完全没问题。&lt;br /&gt;但请注意，一旦对 vesk 交易的需求超过网络的处理能力，这可能导致交易永远无法确认。</translation>
    </message>
    <message>
        <source>(read the tooltip)</source>
        <translation>（请阅读工具提示）</translation>
    </message>
    <message>
        <source>Send as zero-fee transaction if possible</source>
        <translation>尽可能以零手续费交易发送</translation>
    </message>
    <message>
        <source>(confirmation may take longer)</source>
        <translation>（确认可能需要更长时间）</translation>
    </message>
    <message>
        <source>Confirm the send action</source>
        <translation>确认发送操作</translation>
    </message>
    <message>
        <source>S&amp;end</source>
        <translation>发送(&amp;E)</translation>
    </message>
    <message>
        <source>Clear all fields of the form.</source>
        <translation>清除表单中的所有字段。</translation>
    </message>
    <message>
        <source>Clear &amp;All</source>
        <translation>全部清除(&amp;A)</translation>
    </message>
    <message>
        <source>Send to multiple recipients at once</source>
        <translation>一次发送给多个收款人</translation>
    </message>
    <message>
        <source>Add &amp;Recipient</source>
        <translation>添加收款人(&amp;R)</translation>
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
        <translation>余额：</translation>
    </message>
    <message>
        <source>Pay only the required fee of %1</source>
        <translation>只支付所需的手续费 %1</translation>
    </message>
    <message numerus="yes">
        <source>Estimated to begin confirmation within %n block(s).</source>
        <translation>
            <numerusform>预计在 %n 个区块内开始确认。</numerusform>
        </translation>
    </message>
    <message>
        <source>Warning: Invalid Vesk address</source>
        <translation>警告：无效的 Vesk 地址</translation>
    </message>
    <message>
        <source>Warning: Unknown change address</source>
        <translation>警告：未知的找零地址</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>（无标签）</translation>
    </message>
    <message>
        <source>Vesk Core</source>
        <translation>Vesk Core</translation>
    </message>
    <message>
        <source>Please select asset</source>
        <translation>请选择资产</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Invalid asset name</source>
        <translation>无效的资产名称</translation>
    </message>
    <message>
        <source>Can not use Quelmix or Zaplock if you create locked transaction</source>
        <translation>创建锁定交易时不能使用 Quelmix 或 Zaplock</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>(quelmix requires this amount to be rounded up to the nearest %1).</source>
        <translation>（quelmix 要求此金额向上取整到最接近的 %1）。</translation>
    </message>
    <message>
        <source>using</source>
        <translation>使用</translation>
    </message>
    <message>
        <source>anonymous funds</source>
        <translation>匿名资金</translation>
    </message>
    <message>
        <source>any available funds (not anonymous)</source>
        <translation>任何可用资金（非匿名）</translation>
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
            <numerusform>锁定 %n 个月</numerusform>
        </translation>
    </message>
    <message>
        <source>Are you sure you want to send?</source>
        <translation>您确定要发送吗？</translation>
    </message>
    <message>
        <source>are added as transaction fee</source>
        <translation>作为交易手续费添加</translation>
    </message>
    <message>
        <source>Total Amount = &lt;b&gt;%1&lt;/b&gt;&lt;br /&gt;= %2</source>
        <translation>总金额 = &lt;b&gt;%1&lt;/b&gt;&lt;br /&gt;= %2</translation>
    </message>
    <message>
        <source>Total Amount = &lt;b&gt;%1 %2&lt;/b&gt;&lt;br /&gt;</source>
        <translation>总金额 = &lt;b&gt;%1 %2&lt;/b&gt;&lt;br /&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;(%1 of %2 entries displayed)&lt;/b&gt;</source>
        <translation>&lt;b&gt;（显示了 %2 个条目中的 %1 个）&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Confirm send coins</source>
        <translation>确认发送币</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>The transaction was rejected! This might happen if some of the coins in your wallet were already spent, such as if you used a copy of wallet.dat and coins were spent in the copy but not marked as spent here.</source>
        <translation>交易被拒绝！如果您钱包中的某些币已被花费，就可能发生这种情况，例如您使用了 wallet.dat 的副本，币在副本中被花费，但在这里没有标记为已花费。</translation>
    </message>
    <message>
        <source>The amount to pay must be larger than 0.</source>
        <translation>付款金额必须大于 0。</translation>
    </message>
    <message>
        <source>The recipient address is not valid. Please recheck.</source>
        <translation>收款地址无效。请重新检查。</translation>
    </message>
    <message>
        <source>The amount exceeds your balance.</source>
        <translation>金额超出您的余额。</translation>
    </message>
    <message>
        <source>The total exceeds your balance when the %1 transaction fee is included.</source>
        <translation>加上 %1 的交易手续费后，总额超出您的余额。</translation>
    </message>
    <message>
        <source>Duplicate address found: addresses should only be used once each.</source>
        <translation>发现重复的地址：每个地址只应使用一次。</translation>
    </message>
    <message>
        <source>Transaction creation failed!</source>
        <translation>交易创建失败！</translation>
    </message>
    <message>
        <source>A fee higher than %1 is considered an absurdly high fee.</source>
        <translation>高于 %1 的手续费被视为过高的手续费。</translation>
    </message>
    <message>
        <source>Payment request expired.</source>
        <translation>付款请求已过期。</translation>
    </message>
    <message>
        <source>Wallet unavailable.</source>
        <translation>钱包不可用。</translation>
    </message>
    <message>
        <source>Invalid receiver&apos;s address.</source>
        <translation>无效的收款地址。</translation>
    </message>
    <message>
        <source>Get asset id fail.</source>
        <translation>获取资产 ID 失败。</translation>
    </message>
    <message>
        <source>Invalid asset id.</source>
        <translation>无效的资产 ID。</translation>
    </message>
    <message>
        <source>Non-existent asset id.</source>
        <translation>不存在的资产 ID。</translation>
    </message>
    <message>
        <source>Amount out of range.</source>
        <translation>金额超出范围。</translation>
    </message>
    <message>
        <source>Invalid asset amount.</source>
        <translation>无效的资产金额。</translation>
    </message>
    <message>
        <source>Invalid locked month (min: 0, max: 120).</source>
        <translation>无效的锁定月数（最小：0，最大：120）。</translation>
    </message>
    <message>
        <source>Invalid remarks.</source>
        <translation>无效的备注。</translation>
    </message>
    <message>
        <source>Please enter the wallet passphrase with walletpassphrase first.</source>
        <translation>请先使用 walletpassphrase 输入钱包密码。</translation>
    </message>
    <message>
        <source>Peer-to-peer functionality missing or disabled.</source>
        <translation>点对点功能缺失或已禁用。</translation>
    </message>
    <message>
        <source>Insufficient %1 funds.</source>
        <translation>%1 资金不足。</translation>
    </message>
    <message>
        <source>Insufficient asset funds.</source>
        <translation>资产资金不足。</translation>
    </message>
    <message>
        <source>This asset transaction create fail!</source>
        <translation>此资产交易创建失败！</translation>
    </message>
    <message>
        <source>The transaction was rejected! The transaction (partial) amount has been sealed.</source>
        <translation>交易被拒绝！交易（部分）金额已被封存。</translation>
    </message>
    <message>
        <source>Copy quantity</source>
        <translation>复制数量</translation>
    </message>
    <message>
        <source>Copy amount</source>
        <translation>复制金额</translation>
    </message>
    <message>
        <source>Copy fee</source>
        <translation>复制手续费</translation>
    </message>
    <message>
        <source>Copy after fee</source>
        <translation>复制扣除手续费后金额</translation>
    </message>
    <message>
        <source>Copy bytes</source>
        <translation>复制字节数</translation>
    </message>
    <message>
        <source>Copy dust</source>
        <translation>复制粉尘</translation>
    </message>
    <message>
        <source>Copy change</source>
        <translation>复制找零</translation>
    </message>
</context>
<context>
    <name>SendCoinsEntry</name>
    <message>
        <source>Pay &amp;To:</source>
        <translation>付给(&amp;T)：</translation>
    </message>
    <message>
        <source>The Vesk address to send the payment to</source>
        <translation>要付款到的 Vesk 地址</translation>
    </message>
    <message>
        <source>Choose previously used address</source>
        <translation>选择以前用过的地址</translation>
    </message>
    <message>
        <source>Alt+A</source>
        <translation>Alt+A</translation>
    </message>
    <message>
        <source>Paste address from clipboard</source>
        <translation>从剪贴板粘贴地址</translation>
    </message>
    <message>
        <source>Alt+P</source>
        <translation>Alt+P</translation>
    </message>
    <message>
        <source>Remove this entry</source>
        <translation>移除此条目</translation>
    </message>
    <message>
        <source>&amp;Label:</source>
        <translation>标签(&amp;L)：</translation>
    </message>
    <message>
        <source>Enter a label for this address to add it to the list of used addresses</source>
        <translation>为此地址输入标签，以将其添加到用过的地址列表中</translation>
    </message>
    <message>
        <source>A&amp;mount:</source>
        <translation>金额(&amp;M)：</translation>
    </message>
    <message>
        <source>The Vesk amount to send</source>
        <translation>要发送的 Vesk 金额</translation>
    </message>
    <message>
        <source>&amp;Locked Month:</source>
        <translation>锁定月数(&amp;L)：</translation>
    </message>
    <message>
        <source>The locked month of transaction</source>
        <translation>交易的锁定月数</translation>
    </message>
    <message>
        <source>If you want to send to someone with lock, you can check it</source>
        <translation>如果您想向某人发送带锁定的交易，可以勾选此项</translation>
    </message>
    <message>
        <source>&amp;Startup Lock</source>
        <translation>启用锁定(&amp;S)</translation>
    </message>
    <message>
        <source>The fee will be deducted from the amount being sent. The recipient will receive a lower amount of Vesk than you enter in the amount field. If multiple recipients are selected, the fee is split equally.</source>
        <translation>手续费将从发送金额中扣除。收款人收到的 Vesk 将少于您在金额字段中输入的数量。如果选择了多个收款人，手续费将平均分摊。</translation>
    </message>
    <message>
        <source>S&amp;ubtract fee from amount</source>
        <translation>从金额中扣除手续费(&amp;U)</translation>
    </message>
    <message>
        <source>Memo:</source>
        <translation>备注：</translation>
    </message>
    <message>
        <source>The memo content will be written into the block chain, which everyone can see</source>
        <translation>备注内容将写入区块链，所有人都能看到</translation>
    </message>
    <message>
        <source>&amp;Message:</source>
        <translation>消息(&amp;M)：</translation>
    </message>
    <message>
        <source>This is an unauthenticated payment request.</source>
        <translation>这是未经验证的付款请求。</translation>
    </message>
    <message>
        <source>Pay To:</source>
        <translation>付给：</translation>
    </message>
    <message>
        <source>This is an authenticated payment request.</source>
        <translation>这是已验证的付款请求。</translation>
    </message>
    <message>
        <source>Enter a label for this address to add it to your address book</source>
        <translation>为此地址输入标签，以将其添加到您的地址簿</translation>
    </message>
</context>
<context>
    <name>ShutdownWindow</name>
    <message>
        <source>Vesk Core is shutting down...</source>
        <translation>Vesk Core 正在关闭...</translation>
    </message>
    <message>
        <source>Do not shut down the computer until this window disappears.</source>
        <translation>在此窗口消失之前，请勿关闭计算机。</translation>
    </message>
</context>
<context>
    <name>SignVerifyMessageDialog</name>
    <message>
        <source>Signatures - Sign / Verify a Message</source>
        <translation>签名 - 签名/验证消息</translation>
    </message>
    <message>
        <source>&amp;Sign Message</source>
        <translation>签名消息(&amp;S)</translation>
    </message>
    <message>
        <source>You can sign messages/agreements with your addresses to prove you can receive Vesk sent to them. Be careful not to sign anything vague or random, as phishing attacks may try to trick you into signing your identity over to them. Only sign fully-detailed statements you agree to.</source>
        <translation>您可以用您的地址签名消息/协议，以证明您能接收发送到这些地址的 Vesk。注意不要签名任何模糊或随意的内容，因为网络钓鱼攻击可能会诱骗您用签名交出您的身份。只签名您同意的、内容完全详细的声明。</translation>
    </message>
    <message>
        <source>The Vesk address to sign the message with</source>
        <translation>用来签名消息的 Vesk 地址</translation>
    </message>
    <message>
        <source>Choose previously used address</source>
        <translation>选择以前用过的地址</translation>
    </message>
    <message>
        <source>Alt+A</source>
        <translation>Alt+A</translation>
    </message>
    <message>
        <source>Paste address from clipboard</source>
        <translation>从剪贴板粘贴地址</translation>
    </message>
    <message>
        <source>Alt+P</source>
        <translation>Alt+P</translation>
    </message>
    <message>
        <source>Enter the message you want to sign here</source>
        <translation>在此输入您要签名的消息</translation>
    </message>
    <message>
        <source>Signature</source>
        <translation>签名</translation>
    </message>
    <message>
        <source>Copy the current signature to the system clipboard</source>
        <translation>将当前签名复制到系统剪贴板</translation>
    </message>
    <message>
        <source>Sign the message to prove you own this Vesk address</source>
        <translation>签名消息以证明您拥有此 Vesk 地址</translation>
    </message>
    <message>
        <source>Sign &amp;Message</source>
        <translation>签名消息(&amp;M)</translation>
    </message>
    <message>
        <source>Reset all sign message fields</source>
        <translation>重置所有签名消息字段</translation>
    </message>
    <message>
        <source>Clear &amp;All</source>
        <translation>全部清除(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Verify Message</source>
        <translation>验证消息(&amp;V)</translation>
    </message>
    <message>
        <source>Enter the receiver&apos;s address, message (ensure you copy line breaks, spaces, tabs, etc. exactly) and signature below to verify the message. Be careful not to read more into the signature than what is in the signed message itself, to avoid being tricked by a man-in-the-middle attack. Note that this only proves the signing party receives with the address, it cannot prove sendership of any transaction!</source>
        <translation>请在下方输入接收方地址、消息（确保准确复制换行符、空格、制表符等）和签名以验证消息。注意不要从签名中解读出比签名消息本身更多的内容，以免被中间人攻击欺骗。请注意，这只能证明签名方使用该地址接收，无法证明任何交易的发送方！</translation>
    </message>
    <message>
        <source>The Vesk address the message was signed with</source>
        <translation>签名消息所用的 Vesk 地址</translation>
    </message>
    <message>
        <source>Verify the message to ensure it was signed with the specified Vesk address</source>
        <translation>验证消息以确保它是用指定的 Vesk 地址签名的</translation>
    </message>
    <message>
        <source>Verify &amp;Message</source>
        <translation>验证消息(&amp;M)</translation>
    </message>
    <message>
        <source>Reset all verify message fields</source>
        <translation>重置所有验证消息字段</translation>
    </message>
    <message>
        <source>The entered address is invalid.</source>
        <translation>输入的地址无效。</translation>
    </message>
    <message>
        <source>Please check the address and try again.</source>
        <translation>请检查地址后重试。</translation>
    </message>
    <message>
        <source>The entered address does not refer to a key.</source>
        <translation>输入的地址没有对应的密钥。</translation>
    </message>
    <message>
        <source>Click &quot;Sign Message&quot; to generate signature</source>
        <translation>点击“签名消息”生成签名</translation>
    </message>
    <message>
        <source>Message to be signed</source>
        <translation>要签名的消息</translation>
    </message>
    <message>
        <source>Input message</source>
        <translation>输入消息</translation>
    </message>
    <message>
        <source>Input signature</source>
        <translation>输入签名</translation>
    </message>
    <message>
        <source>Wallet unlock was cancelled.</source>
        <translation>钱包解锁已取消。</translation>
    </message>
    <message>
        <source>Private key for the entered address is not available.</source>
        <translation>无法获得输入地址的私钥。</translation>
    </message>
    <message>
        <source>Message signing failed.</source>
        <translation>消息签名失败。</translation>
    </message>
    <message>
        <source>Message signed.</source>
        <translation>消息已签名。</translation>
    </message>
    <message>
        <source>The signature could not be decoded.</source>
        <translation>无法解码签名。</translation>
    </message>
    <message>
        <source>Please check the signature and try again.</source>
        <translation>请检查签名后重试。</translation>
    </message>
    <message>
        <source>The signature did not match the message digest.</source>
        <translation>签名与消息摘要不匹配。</translation>
    </message>
    <message>
        <source>Message verification failed.</source>
        <translation>消息验证失败。</translation>
    </message>
    <message>
        <source>Message verified.</source>
        <translation>消息已验证。</translation>
    </message>
</context>
<context>
    <name>SplashScreen</name>
    <message>
        <source>[testnet]</source>
        <translation>[测试网]</translation>
    </message>
    <message>
        <source>[regtest]</source>
        <translation>[回归测试网]</translation>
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
        <translation>版权所有 (C) 2017-2025 Vesk Core 开发者</translation>
    </message>
    <message>
        <source>Distributed under the MIT software license</source>
        <translation>基于 MIT 软件许可证发布</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>设置(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>工具(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>还原</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>Close and exit</source>
        <translation>关闭并退出</translation>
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
        <translation>应用名称</translation>
    </message>
    <message>
        <source>Application Dev Type</source>
        <translation>应用开发者类型</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>个人</translation>
    </message>
    <message>
        <source>Company</source>
        <translation>公司</translation>
    </message>
    <message>
        <source>Personal Name</source>
        <translation>个人名称</translation>
    </message>
    <message>
        <source>Company Name</source>
        <translation>公司名称</translation>
    </message>
    <message>
        <source>Application Web URL</source>
        <translation>应用网址</translation>
    </message>
    <message>
        <source>Application Logo URL</source>
        <translation>应用 Logo 网址</translation>
    </message>
    <message>
        <source>Application Cover URL</source>
        <translation>应用封面网址</translation>
    </message>
    <message>
        <source>Application Desc</source>
        <translation>应用描述</translation>
    </message>
    <message>
        <source>Application ID</source>
        <translation>应用 ID</translation>
    </message>
    <message>
        <source>Manager Address</source>
        <translation>管理者地址</translation>
    </message>
    <message>
        <source>Asset Name</source>
        <translation>资产名称</translation>
    </message>
    <message>
        <source>Asset Short Name</source>
        <translation>资产简称</translation>
    </message>
    <message>
        <source>Assets Unit</source>
        <translation>资产单位</translation>
    </message>
    <message>
        <source>Assets Total Amount</source>
        <translation>资产总量</translation>
    </message>
    <message>
        <source>Assets First Issue Amount</source>
        <translation>资产首次发行量</translation>
    </message>
    <message>
        <source>Assets Actual Amount</source>
        <translation>资产实际数量</translation>
    </message>
    <message>
        <source>Assets Decimals</source>
        <translation>资产小数位数</translation>
    </message>
    <message>
        <source>Assets Desc</source>
        <translation>资产描述</translation>
    </message>
    <message>
        <source>Assets Remarks</source>
        <translation>资产备注</translation>
    </message>
    <message>
        <source>Add Assets Remarks</source>
        <translation>追加资产备注</translation>
    </message>
    <message>
        <source>Assets Destory</source>
        <translation>资产销毁</translation>
    </message>
    <message>
        <source>Pay Candy</source>
        <translation>发放糖果</translation>
    </message>
    <message>
        <source>Assets Candy Amount</source>
        <translation>资产糖果数量</translation>
    </message>
    <message>
        <source>Assets Candy Expired</source>
        <translation>资产糖果过期</translation>
    </message>
    <message>
        <source>Assets ID</source>
        <translation>资产 ID</translation>
    </message>
    <message>
        <source>Add Assets ID</source>
        <translation>追加资产 ID</translation>
    </message>
    <message>
        <source>Add Assets Amount</source>
        <translation>追加资产数量</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>备注</translation>
    </message>
    <message>
        <source>Get Candy Amount</source>
        <translation>领取糖果数量</translation>
    </message>
    <message>
        <source>Get Candy Address</source>
        <translation>领取糖果地址</translation>
    </message>
    <message>
        <source>Candy Asset ID</source>
        <translation>糖果资产 ID</translation>
    </message>
    <message numerus="yes">
        <source>Open for %n more block(s)</source>
        <translation>
            <numerusform>在 %n 个区块内开放</numerusform>
        </translation>
    </message>
    <message>
        <source>Open until %1</source>
        <translation>在 %1 之前开放</translation>
    </message>
    <message>
        <source>conflicted</source>
        <translation>有冲突</translation>
    </message>
    <message>
        <source>%1/offline</source>
        <translation>%1/离线</translation>
    </message>
    <message>
        <source>0/unconfirmed, %1</source>
        <translation>0/未确认，%1</translation>
    </message>
    <message>
        <source>in memory pool</source>
        <translation>在内存池中</translation>
    </message>
    <message>
        <source>not in memory pool</source>
        <translation>不在内存池中</translation>
    </message>
    <message>
        <source>abandoned</source>
        <translation>已放弃</translation>
    </message>
    <message>
        <source>%1 of %2 recommended confirmations</source>
        <translation>%1 / %2 个推荐确认</translation>
    </message>
    <message>
        <source>%1 confirmations</source>
        <translation>%1 个确认</translation>
    </message>
    <message>
        <source>verified via Zaplock</source>
        <translation>已通过 Zaplock 验证</translation>
    </message>
    <message>
        <source>Zaplock verification in progress - %1 of %2 signatures</source>
        <translation>Zaplock 验证进行中 - 已有 %2 个签名中的 %1 个</translation>
    </message>
    <message>
        <source>Zaplock verification failed</source>
        <translation>Zaplock 验证失败</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>has not been successfully broadcast yet</source>
        <translation>尚未成功广播</translation>
    </message>
    <message numerus="yes">
        <source>, broadcast through %n node(s)</source>
        <translation>
            <numerusform>，已通过 %n 个节点广播</numerusform>
        </translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>来源</translation>
    </message>
    <message>
        <source>Generated</source>
        <translation>生成</translation>
    </message>
    <message>
        <source>From</source>
        <translation>来自</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>own address</source>
        <translation>自己的地址</translation>
    </message>
    <message>
        <source>watch-only</source>
        <translation>仅观察</translation>
    </message>
    <message>
        <source>To</source>
        <translation>到</translation>
    </message>
    <message>
        <source>label</source>
        <translation>标签</translation>
    </message>
    <message numerus="yes">
        <source>matures in %n more block(s)</source>
        <translation>
            <numerusform>还需 %n 个区块才能成熟</numerusform>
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
        <translation>总支出</translation>
    </message>
    <message>
        <source>Total credit</source>
        <translation>总收入</translation>
    </message>
    <message>
        <source>Transaction fee</source>
        <translation>交易手续费</translation>
    </message>
    <message>
        <source>Net amount</source>
        <translation>净额</translation>
    </message>
    <message>
        <source>Locked amount</source>
        <translation>锁定金额</translation>
    </message>
    <message>
        <source>Unlocked height</source>
        <translation>解锁高度</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>消息</translation>
    </message>
    <message>
        <source>Transaction ID</source>
        <translation>交易 ID</translation>
    </message>
    <message>
        <source>Transaction total size</source>
        <translation>交易总大小</translation>
    </message>
    <message>
        <source>Merchant</source>
        <translation>商家</translation>
    </message>
    <message>
        <source>Generated coins must mature %1 blocks before they can be spent. When you generated this block, it was broadcast to the network to be added to the block chain. If it fails to get into the chain, its state will change to &quot;not accepted&quot; and it won&apos;t be spendable. This may occasionally happen if another node generates a block within a few seconds of yours.</source>
        <translation>生成的币必须经过 %1 个区块才能成熟，之后才能花费。当您生成此区块时，它被广播到网络以加入区块链。如果它未能进入区块链，其状态将变为“未被接受”，并且不可花费。如果另一个节点在您之后几秒内也生成了区块，偶尔会发生这种情况。</translation>
    </message>
    <message>
        <source>Debug information</source>
        <translation>调试信息</translation>
    </message>
    <message>
        <source>Transaction</source>
        <translation>交易</translation>
    </message>
    <message>
        <source>Inputs</source>
        <translation>输入</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>金额</translation>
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
        <translation>交易详情</translation>
    </message>
    <message>
        <source>This pane shows a detailed description of the transaction</source>
        <translation>此面板显示交易的详细描述</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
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
        <translation>类型</translation>
    </message>
    <message>
        <source>Address / Label</source>
        <translation>地址/标签</translation>
    </message>
    <message>
        <source>Assets name</source>
        <translation>资产名称</translation>
    </message>
    <message>
        <source>Confirmed (%1 confirmations)</source>
        <translation>已确认（%1 个确认）</translation>
    </message>
    <message>
        <source>Open until %1</source>
        <translation>在 %1 之前开放</translation>
    </message>
    <message numerus="yes">
        <source>Open for %n more block(s)</source>
        <translation>
            <numerusform>在 %n 个区块内开放</numerusform>
        </translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>离线</translation>
    </message>
    <message>
        <source>Unconfirmed</source>
        <translation>未确认</translation>
    </message>
    <message>
        <source>Confirming (%1 of %2 recommended confirmations)</source>
        <translation>确认中（已有推荐的 %2 个确认中的 %1 个）</translation>
    </message>
    <message>
        <source>Conflicted</source>
        <translation>有冲突</translation>
    </message>
    <message>
        <source>Abandoned</source>
        <translation>已放弃</translation>
    </message>
    <message>
        <source>Immature (%1 confirmations, will be available after %2)</source>
        <translation>未成熟（%1 个确认，将在 %2 后可用）</translation>
    </message>
    <message>
        <source>This block was not received by any other nodes and will probably not be accepted!</source>
        <translation>此区块未被其他任何节点接收，可能不会被接受！</translation>
    </message>
    <message>
        <source>Generated but not accepted</source>
        <translation>已生成但未被接受</translation>
    </message>
    <message>
        <source>Mined</source>
        <translation>挖矿所得</translation>
    </message>
    <message>
        <source>Sent to</source>
        <translation>发送到</translation>
    </message>
    <message>
        <source>Received with</source>
        <translation>收款于</translation>
    </message>
    <message>
        <source>Received from</source>
        <translation>收款自</translation>
    </message>
    <message>
        <source>Payment to yourself</source>
        <translation>付款给自己</translation>
    </message>
    <message>
        <source>Received via Quelmix</source>
        <translation>通过 Quelmix 收款</translation>
    </message>
    <message>
        <source>Quelmix Denominate</source>
        <translation>Quelmix 分面额</translation>
    </message>
    <message>
        <source>Quelmix Collateral Payment</source>
        <translation>Quelmix 抵押金付款</translation>
    </message>
    <message>
        <source>Quelmix Make Collateral Inputs</source>
        <translation>Quelmix 生成抵押金输入</translation>
    </message>
    <message>
        <source>Quelmix Create Denominations</source>
        <translation>Quelmix 创建面额</translation>
    </message>
    <message>
        <source>Quelmix</source>
        <translation>Quelmix</translation>
    </message>
    <message>
        <source>watch-only</source>
        <translation>仅观察</translation>
    </message>
    <message>
        <source>(n/a)</source>
        <translation>（不适用）</translation>
    </message>
    <message>
        <source>First Distribute</source>
        <translation>首次分发</translation>
    </message>
    <message>
        <source>Add Distribute</source>
        <translation>追加分发</translation>
    </message>
    <message>
        <source>VESK</source>
        <translation>VESK</translation>
    </message>
    <message>
        <source>Invalid: Conflicted</source>
        <translation>无效：有冲突</translation>
    </message>
    <message>
        <source>Locking</source>
        <translation>锁定中</translation>
    </message>
    <message>
        <source>Unlocked</source>
        <translation>已解锁</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>（无标签）</translation>
    </message>
    <message>
        <source>Transaction status. Hover over this field to show number of confirmations.</source>
        <translation>交易状态。将鼠标悬停在此字段上可显示确认数。</translation>
    </message>
    <message>
        <source>Whether or not a watch-only address is involved in this transaction.</source>
        <translation>此交易是否涉及仅观察地址。</translation>
    </message>
    <message>
        <source>Date and time that the transaction was received.</source>
        <translation>收到交易的日期和时间。</translation>
    </message>
    <message>
        <source>Type of transaction.</source>
        <translation>交易类型。</translation>
    </message>
    <message>
        <source>User-defined intent/purpose of the transaction.</source>
        <translation>用户定义的交易意图/用途。</translation>
    </message>
    <message>
        <source>Amount removed from or added to balance.</source>
        <translation>从余额中扣除或加入余额的金额。</translation>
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
        <translation>收款于</translation>
    </message>
    <message>
        <source>Sent to</source>
        <translation>发送到</translation>
    </message>
    <message>
        <source>Quelmix</source>
        <translation>Quelmix</translation>
    </message>
    <message>
        <source>Quelmix Make Collateral Inputs</source>
        <translation>Quelmix 生成抵押金输入</translation>
    </message>
    <message>
        <source>Quelmix Create Denominations</source>
        <translation>Quelmix 创建面额</translation>
    </message>
    <message>
        <source>Quelmix Denominate</source>
        <translation>Quelmix 分面额</translation>
    </message>
    <message>
        <source>Quelmix Collateral Payment</source>
        <translation>Quelmix 抵押金付款</translation>
    </message>
    <message>
        <source>To yourself</source>
        <translation>给自己</translation>
    </message>
    <message>
        <source>Mined</source>
        <translation>挖矿所得</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>其他</translation>
    </message>
    <message>
        <source>Enter address or label to search</source>
        <translation>输入地址或标签进行搜索</translation>
    </message>
    <message>
        <source>Enter assets name to search</source>
        <translation>搜索资产名称</translation>
    </message>
    <message>
        <source>Export Transaction History</source>
        <translation>导出交易记录</translation>
    </message>
    <message>
        <source>There was an error trying to save the transaction history to %1: %2.</source>
        <translation>尝试将交易记录保存到 %1 时出错：%2。</translation>
    </message>
    <message>
        <source>The transaction history was successfully saved to %1.</source>
        <translation>交易记录已成功保存到 %1。</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>已确认</translation>
    </message>
    <message>
        <source>Watch-only</source>
        <translation>仅观察</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>标签</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>地址</translation>
    </message>
    <message>
        <source>Asset Name</source>
        <translation>资产名称</translation>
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
        <translation>显示金额的单位。点击选择其他单位。</translation>
    </message>
</context>
<context>
    <name>WalletFrame</name>
    <message>
        <source>No wallet has been loaded.</source>
        <translation>未加载钱包。</translation>
    </message>
    <message>
        <source>Overview</source>
        <translation>概况</translation>
    </message>
    <message>
        <source>Transactions</source>
        <translation>交易记录</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>锁定</translation>
    </message>
    <message>
        <source>Assets</source>
        <translation>资产</translation>
    </message>
    <message>
        <source>Applications</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>Candy</source>
        <translation>糖果</translation>
    </message>
    <message>
        <source>Masternodes</source>
        <translation>主节点</translation>
    </message>
    <message>
        <source>Receive</source>
        <translation>接收</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
</context>
<context>
    <name>WalletModel</name>
    <message>
        <source>Zaplock doesn&apos;t support sending high values of transaction inputs yet. Values of transaction inputs are currently limited to %1.</source>
        <translation>Zaplock 尚不支持发送大额交易输入。交易输入的金额目前限制为 %1。</translation>
    </message>
    <message>
        <source>Send Coins</source>
        <translation>发送币</translation>
    </message>
    <message>
        <source>Used way too many inputs (&gt;%1) for this Zaplock transaction, fees could be huge.</source>
        <translation>此 Zaplock 交易使用的输入太多（&gt;%1），手续费可能非常高。</translation>
    </message>
</context>
<context>
    <name>WalletView</name>
    <message>
        <source>Only display %1 recent record</source>
        <translation>仅显示最近 %1 条记录</translation>
    </message>
    <message>
        <source>Selected amount:</source>
        <translation>所选金额：</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>导出(&amp;E)</translation>
    </message>
    <message>
        <source>Export the data in the current tab to a file</source>
        <translation>将当前标签页中的数据导出到文件</translation>
    </message>
    <message>
        <source>Backup Wallet</source>
        <translation>备份钱包</translation>
    </message>
    <message>
        <source>Wallet Data (*.dat)</source>
        <translation>钱包数据 (*.dat)</translation>
    </message>
    <message>
        <source>Backup Successful</source>
        <translation>备份成功</translation>
    </message>
    <message>
        <source>The wallet data was successfully saved to %1.</source>
        <translation>钱包数据已成功保存到 %1。</translation>
    </message>
    <message>
        <source>Backup Failed</source>
        <translation>备份失败</translation>
    </message>
    <message>
        <source>There was an error trying to save the wallet data to %1: %2.</source>
        <translation>尝试将钱包数据保存到 %1 时出错：%2。</translation>
    </message>
    <message>
        <source>the wallet is not open</source>
        <translation>钱包未打开</translation>
    </message>
</context>
<context>
    <name>vesk-core</name>
    <message>
        <source>the size of wallet file %s cannot be read: %s</source>
        <translation>无法读取钱包文件 %s 的大小：%s</translation>
    </message>
    <message>
        <source>the free space in %s cannot be read: %s</source>
        <translation>无法读取 %s 的可用空间：%s</translation>
    </message>
    <message>
        <source>Warning: the pages of wallet file %s are dated in a database log that is gone (a copy of a running wallet&apos;s file, or a database folder removed): a change held only in that log is not in the file.</source>
        <translation>警告：钱包文件 %s 的页面标注的日期属于一个已不存在的数据库日志（正在运行的钱包文件的副本，或已删除的 database 文件夹）：仅保存在该日志中的更改不在此文件中。</translation>
    </message>
    <message>
        <source>Wallet file %s still holds secrets in the clear (private keys, or the master key under the former passphrase) on its freed pages and in its database log: its rebuild failed (%s). Free space in %s (about %u MB), then restart the node: the start rebuilds the file before it copies or loads it. Until a rebuild succeeds, no copy of the wallet is made.</source>
        <translation>钱包文件 %s 的已释放页面及其数据库日志中仍以明文保存着机密（私钥，或旧密码下的主密钥）：其重建失败（%s）。请在 %s 释放空间（约 %u MB），然后重新启动节点：启动时会在复制或加载该文件之前重建它。在重建成功之前，不会制作钱包的任何副本。</translation>
    </message>
    <message>
        <source>Wallet file %s still holds secrets in the clear (private keys, or the master key under the former passphrase) on its freed pages and in its database log: its rebuild failed (%s). Check the disk that holds %s, then restart the node: the start rebuilds the file before it copies or loads it. Until a rebuild succeeds, no copy of the wallet is made.</source>
        <translation>钱包文件 %s 的已释放页面及其数据库日志中仍以明文保存着机密（私钥，或旧密码下的主密钥）：其重建失败（%s）。请检查保存 %s 的磁盘，然后重新启动节点：启动时会在复制或加载该文件之前重建它。在重建成功之前，不会制作钱包的任何副本。</translation>
    </message>
    <message>
        <source>Wallet file %s could not be read to be checked (%s); it is left as it was. Check the disk that holds %s, then restart the node.</source>
        <translation>无法读取钱包文件 %s 以进行检查（%s）；它保持原样。请检查保存 %s 的磁盘，然后重新启动节点。</translation>
    </message>
    <message>
        <source>Error: the RPC authentication cookie cannot be written (%s): the RPC server cannot start.</source>
        <translation>错误：无法写入 RPC 认证 cookie（%s）：RPC 服务器无法启动。</translation>
    </message>
    <message>
        <source>Wallet file %s is due for a rebuild: until it is done, it holds in the clear the secrets its encryption or passphrase change replaced, and no copy of it is made.</source>
        <translation>钱包文件 %s 需要重建：在完成之前，它以明文保存着其加密或密码更改所替换的机密，且不会制作它的任何副本。</translation>
    </message>
    <message>
        <source>The file is read as it is, and the wallet&apos;s transactions are looked for again on the chain. The file as it was found is kept as %s in %s.</source>
        <translation>文件按原样读取，并将在区块链上重新查找钱包的交易。文件的原始状态已保存为 %s，位于 %s。</translation>
    </message>
    <message>
        <source>The damaged file was encrypted, and its pages may still hold the plain secrets that the encryption replaced: the copy kept is not the file as it was but a new file of its records that could be read, without those secrets.</source>
        <translation>损坏的文件曾被加密，其页面可能仍保存着加密所替换的明文机密：保留的副本不是文件的原样，而是由其可读取的记录组成的新文件，不含这些机密。</translation>
    </message>
    <message>
        <source>A payment the wallet made that was not yet in a block cannot be found on the chain: if one is missing, the coins it spent show as unspent, though peers may still put it in a block, and a new payment with those coins then conflicts with it (only one of the two confirms). Restore a backup made after that payment, or, once it is in a block, restart with -rescan to find it.</source>
        <translation>钱包所做的尚未进入区块的付款无法在区块链上找到：如果缺少某笔这样的付款，它所花费的币会显示为未花费，但其他节点仍可能把它打包进区块，此时用这些币进行的新付款会与它冲突（两者只有一笔能被确认）。请恢复在该付款之后制作的备份，或者在它进入区块后使用 -rescan 重新启动以找到它。</translation>
    </message>
    <message>
        <source>It held in the clear secrets its encryption or passphrase change replaced: it is rebuilt from its live records before anything copies or loads it, and no copy of it as found is kept. The wallet&apos;s transactions are looked for again on the chain.</source>
        <translation>该文件以明文保存着其加密或密码更改所替换的机密：在任何复制或加载之前，将用其有效记录重建它，且不保留其原始状态的副本。将在区块链上重新查找钱包的交易。</translation>
    </message>
    <message>
        <source>-salvagewallet keeps a copy of wallet file %s as it is, and none is made now: %s</source>
        <translation>-salvagewallet 会按原样保留钱包文件 %s 的副本，而现在不会制作任何副本：%s</translation>
    </message>
    <message>
        <source>%s has %u KiB free, and the rewrite of wallet file %s that clears the former secrets needs about %u KiB: free space there and try again</source>
        <translation>%s 仅有 %u KiB 可用空间，而清除旧机密的钱包文件 %s 重写约需 %u KiB：请在该处释放空间后重试</translation>
    </message>
    <message>
        <source>Warning: the pages of wallet file %s are dated in a database log that is gone (a copy of a running wallet&apos;s file, or a database folder removed): a change held only in that log is not in the file. The file is read as it is, and the wallet&apos;s transactions are looked for again on the chain. The file as it was found is kept as %s in %s.</source>
        <translation>警告：钱包文件 %s 的页面标注的日期属于一个已不存在的数据库日志（正在运行的钱包文件的副本，或已删除的 database 文件夹）：仅保存在该日志中的更改不在此文件中。文件按原样读取，并将在区块链上重新查找钱包的交易。文件的原始状态已保存为 %s，位于 %s。</translation>
    </message>
    <message>
        <source>the start checks the one put back, and rebuilds it from the records that still read when it is damaged</source>
        <translation>启动时会检查放回的副本，如已损坏，则用仍可读取的记录将其重建</translation>
    </message>
    <message>
        <source>the newest backup that passes the check is %s</source>
        <translation>通过检查的最新备份是 %s</translation>
    </message>
    <message>
        <source>Wallet file %s is %s, and copies of it are kept: %s. A new wallet, with new keys, is not made over them. Put the copy that holds your keys back as %s (%s). To start a new wallet instead, move all of these copies out of their folders.</source>
        <translation>钱包文件 %s %s，而它的副本仍被保留：%s。不会在这些副本之上创建带有新密钥的新钱包。请将保存您密钥的副本放回为 %s（%s）。若要改为创建新钱包，请将所有这些副本移出它们所在的文件夹。</translation>
    </message>
    <message>
        <source>Unable to locate enough Quelmix denominated funds for this transaction.</source>
        <translation>无法找到足够的 Quelmix 面额化资金来完成此交易。</translation>
    </message>
    <message>
        <source>Quelmix uses exact denominated amounts to send funds, you might simply need to anonymize some more coins.</source>
        <translation>Quelmix 使用精确的面额金额发送资金，您可能只需要再匿名化一些币。</translation>
    </message>
    <message>
        <source>Quelmix is idle.</source>
        <translation>Quelmix 空闲中。</translation>
    </message>
    <message>
        <source>Submitted to masternode, waiting in queue %s</source>
        <translation>已提交至主节点，正在队列中等待 %s</translation>
    </message>
    <message>
        <source>Quelmix request complete:</source>
        <translation>Quelmix 请求完成：</translation>
    </message>
    <message>
        <source>Your transaction was accepted into the pool!</source>
        <translation>您的交易已被混合池接受！</translation>
    </message>
    <message>
        <source>Submitted following entries to masternode: %u / %d</source>
        <translation>已向主节点提交以下条目：%u / %d</translation>
    </message>
    <message>
        <source>Submitted to masternode, waiting for more entries ( %u / %d ) %s</source>
        <translation>已提交至主节点，正在等待更多条目（%u / %d）%s</translation>
    </message>
    <message>
        <source>Found enough users, signing ...</source>
        <translation>已找到足够的用户，正在签名...</translation>
    </message>
    <message>
        <source>Found enough users, signing ( waiting %s )</source>
        <translation>已找到足够的用户，正在签名（等待 %s）</translation>
    </message>
    <message>
        <source>Quelmix request incomplete:</source>
        <translation>Quelmix 请求未完成：</translation>
    </message>
    <message>
        <source>Will retry...</source>
        <translation>将重试...</translation>
    </message>
    <message>
        <source>Unknown state: id = %u</source>
        <translation>未知状态：id = %u</translation>
    </message>
    <message>
        <source>The pool refused the mixing transaction (%s), waiting for the next block.</source>
        <translation>内存池拒绝了混合交易（%s），正在等待下一个区块。</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>正在加载...</translation>
    </message>
    <message>
        <source>Loading addresses...</source>
        <translation>正在加载地址...</translation>
    </message>
    <message>
        <source>Loading banlist...</source>
        <translation>正在加载禁止列表...</translation>
    </message>
    <message>
        <source>Loading masternode cache...</source>
        <translation>正在加载主节点缓存...</translation>
    </message>
    <message>
        <source>Loading masternode payment cache...</source>
        <translation>正在加载主节点支付缓存...</translation>
    </message>
    <message>
        <source>Loading governance cache...</source>
        <translation>正在加载治理缓存...</translation>
    </message>
    <message>
        <source>Loading fulfilled requests cache...</source>
        <translation>正在加载已完成请求缓存...</translation>
    </message>
    <message>
        <source>Masternode cache is empty, skipping payments and governance cache...</source>
        <translation>主节点缓存为空，跳过支付和治理缓存...</translation>
    </message>
    <message>
        <source>Done loading</source>
        <translation>加载完成</translation>
    </message>
    <message>
        <source>Error loading block database</source>
        <translation>加载区块数据库出错</translation>
    </message>
    <message>
        <source>Error opening block database</source>
        <translation>打开区块数据库出错</translation>
    </message>
    <message>
        <source>Corrupted block database detected</source>
        <translation>检测到区块数据库损坏</translation>
    </message>
    <message>
        <source>Do you want to rebuild the block database now?</source>
        <translation>您要现在重建区块数据库吗？</translation>
    </message>
    <message>
        <source>Initializing networking failed</source>
        <translation>初始化网络失败</translation>
    </message>
    <message>
        <source>Failed to listen on any port. Use -listen=0 if you want this.</source>
        <translation>监听端口失败。如果您希望这样，请使用 -listen=0 参数。</translation>
    </message>
    <message>
        <source>Unable to start HTTP server. See debug log for details.</source>
        <translation>无法启动 HTTP 服务器。详情请见调试日志。</translation>
    </message>
    <message>
        <source>RPC does not listen on %s: clients that ask that address do not reach this node</source>
        <translation>RPC 未在 %s 上监听：访问该地址的客户端连不到本节点</translation>
    </message>
    <message>
        <source>-par=%s is outside 1 to %d script-check threads; using %d</source>
        <translation>-par=%s 超出 1 到 %d 个脚本检查线程的范围；使用 %d</translation>
    </message>
    <message>
        <source>%s=%s is outside %d to %d %s; using %d</source>
        <translation>%s=%s 超出 %d 到 %d %s的范围；使用 %d</translation>
    </message>
    <message>
        <source>MiB of database cache</source>
        <translation>MiB 数据库缓存</translation>
    </message>
    <message>
        <source>bytes of debug log</source>
        <translation>字节调试日志</translation>
    </message>
    <message>
        <source>keys in each pool</source>
        <translation>个密钥（每个密钥池）</translation>
    </message>
    <message>
        <source>automatic backups</source>
        <translation>个自动备份</translation>
    </message>
    <message>
        <source>-debug=%s names no debug category; it turns nothing on</source>
        <translation>-debug=%s 不是任何调试类别；它不会开启任何内容</translation>
    </message>
    <message>
        <source>The data directory %s is in use by another Vesk Core process; waiting up to %d seconds for it to be free.</source>
        <translation>数据目录 %s 正被另一个 Vesk Core 进程使用；最多等待 %d 秒，直到它空闲。</translation>
    </message>
    <message>
        <source>The cache file %s was damaged and has been moved to %s; the node starts with an empty cache and fills it again from its peers.</source>
        <translation>缓存文件 %s 已损坏，已移至 %s；节点以空缓存启动，并从其对等节点重新填充。</translation>
    </message>
    <message>
        <source>Analyzing transactions,please wait...</source>
        <translation>正在分析交易，请稍候...</translation>
    </message>
    <message>
        <source>Cannot listen for RPC on %s (is another node using the port? -rpcport and -rpcbind choose others)</source>
        <translation>无法在 %s 上监听 RPC（是否有其他节点在使用该端口？可用 -rpcport 和 -rpcbind 另选）</translation>
    </message>
    <message>
        <source>Error initializing block database</source>
        <translation>初始化区块数据库出错</translation>
    </message>
    <message>
        <source>Importing...</source>
        <translation>正在导入...</translation>
    </message>
    <message>
        <source>Invalid port in -rpcbind: &apos;%s&apos; (valid ports are 1 to 65535)</source>
        <translation>-rpcbind 中的端口无效：&apos;%s&apos;（有效端口为 1 到 65535）</translation>
    </message>
    <message>
        <source>Invalid port specified in -rpcport: &apos;%s&apos; (valid ports are 1 to 65535)</source>
        <translation>-rpcport 指定的端口无效：&apos;%s&apos;（有效端口为 1 到 65535）</translation>
    </message>
    <message>
        <source>Loading block index...</source>
        <translation>正在加载区块索引...</translation>
    </message>
    <message>
        <source>Loading wallet...</source>
        <translation>正在加载钱包...</translation>
    </message>
    <message>
        <source>Loading wallet... (%3.2f %%)</source>
        <translation>正在加载钱包...（%3.2f %%）</translation>
    </message>
    <message>
        <source>Rescanning...</source>
        <translation>正在重新扫描...</translation>
    </message>
    <message>
        <source>Unable to bind to %s on this computer (bind returned error %s)</source>
        <translation>无法在本机绑定 %s（绑定返回错误 %s）</translation>
    </message>
    <message>
        <source>Unable to bind to %s on this computer. Vesk Core is probably already running.</source>
        <translation>无法在本机绑定 %s。Vesk Core 可能已在运行。</translation>
    </message>
    <message>
        <source>Verifying blocks...</source>
        <translation>正在验证区块...</translation>
    </message>
    <message>
        <source>Synchroning blockchain...</source>
        <translation>正在同步区块链...</translation>
    </message>
    <message>
        <source>Synchronization pending...</source>
        <translation>同步等待中...</translation>
    </message>
    <message>
        <source>Synchronizing masternodes...</source>
        <translation>正在同步主节点...</translation>
    </message>
    <message>
        <source>Synchronizing masternode payments...</source>
        <translation>正在同步主节点支付...</translation>
    </message>
    <message>
        <source>Synchronizing governance objects...</source>
        <translation>正在同步治理对象...</translation>
    </message>
    <message>
        <source>Synchronization finished</source>
        <translation>同步完成</translation>
    </message>
    <message>
        <source>Synchronization failed</source>
        <translation>同步失败</translation>
    </message>
    <message>
        <source>; the master key was read from a page no longer in use: it opens with the passphrase the wallet had when that page was written, which may be one it had before its passphrase was last changed</source>
        <translation>；主密钥读自一个已不再使用的页面：它用写入该页面时钱包所设的密码打开，这可能是钱包上次更改密码之前的密码</translation>
    </message>
    <message>
        <source>If the wallet was never encrypted, restore the backup by hand: stop the node, move %s away and copy %s in its place (the damaged file holds no private key the backup lacks). If it was encrypted, restore a backup made after its encryption, or restore that one and encrypt the wallet again.</source>
        <translation>如果该钱包从未加密过，请手动恢复备份：停止节点，将 %s 移走，并把 %s 复制到它的位置（损坏的文件中没有备份所缺的私钥）。如果它曾加密过，请恢复一个加密之后制作的备份，或者恢复这个备份后重新加密钱包。</translation>
    </message>
    <message>
        <source>The backup %s is this wallet's, from before its encryption, and holds every key of it in the clear: restore it (stop the node, move %s away and copy the backup in its place), then encrypt the wallet again, and keep that backup as safe as the passphrase, or remove it.</source>
        <translation>备份 %s 是本钱包加密之前的备份，以明文保存了它的每一个密钥：请恢复它（停止节点，将 %s 移走，并把该备份复制到它的位置），然后重新加密钱包，并像保管密码一样妥善保管该备份，或将其删除。</translation>
    </message>
    <message>
        <source>Wallet file %s is damaged, and nothing left in it shows whether the wallet was encrypted: no master key, encrypted record or key in the clear reads. Its backup %s holds the wallet's keys in the clear: rebuilt from it, a wallet that was encrypted would come back with its keys in the clear and no passphrase asked.</source>
        <translation>钱包文件 %s 已损坏，其中剩下的内容无法表明该钱包是否加密过：主密钥、加密记录和明文密钥都无法读取。它的备份 %s 以明文保存了钱包的密钥：若据此重建，一个曾加密的钱包将以明文密钥恢复，且不再要求输入密码。</translation>
    </message>
    <message>
        <source>Restore by hand the one that is this wallet's: stop the node, move %s away and copy that backup in its place.</source>
        <translation>请手动恢复其中属于本钱包的那个备份：停止节点，将 %s 移走，并把该备份复制到它的位置。</translation>
    </message>
    <message>
        <source>Nothing left of it can show which of its backups is its own: %s. Restore by hand the one that is this wallet's: stop the node, move %s away and copy that backup in its place.</source>
        <translation>它剩下的内容已无法表明哪一个备份是它自己的：%s。请手动恢复属于本钱包的那一个：停止节点，将 %s 移走，并把该备份复制到它的位置。</translation>
    </message>
    <message>
        <source>Wallet file %s is damaged, and what is left of it cannot show which of its backups is its own: %s. Taken by its date, another wallet's backup would put that wallet's keys, HD chain or master key in place of this one's; passed over, the wallet's own would lose the keys only it holds.</source>
        <translation>钱包文件 %s 已损坏，其中剩下的内容无法表明哪一个备份是它自己的：%s。若按日期选取，另一个钱包的备份会用那个钱包的密钥、HD 链或主密钥取代本钱包的；若跳过，本钱包自己的备份会丢失只有它保存的密钥。</translation>
    </message>
    <message>
        <source> (%u of them derived again from the HD chain)</source>
        <translation>（其中 %u 个由 HD 链重新派生）</translation>
    </message>
    <message>
        <source> (the master key opens with the passphrase the wallet had when the backup was made)</source>
        <translation>（主密钥用备份时钱包所用的密码解锁）</translation>
    </message>
    <message>
        <source> Its newest backup was made before the wallet was encrypted: the backup&apos;s keys, in the clear, were not put into the encrypted file.</source>
        <translation> 它最新的备份是在钱包加密之前做的：备份中的密钥是明文，未放入加密的文件。</translation>
    </message>
    <message>
        <source> taken from the backup %s</source>
        <translation> 取自备份 %s</translation>
    </message>
    <message>
        <source>%u keys</source>
        <translation>%u 个密钥</translation>
    </message>
    <message>
        <source>, %u address book entries</source>
        <translation>、%u 个地址簿条目</translation>
    </message>
    <message>
        <source>, %u transactions and %u address book entries</source>
        <translation>、%u 笔交易和 %u 个地址簿条目</translation>
    </message>
    <message>
        <source>, the HD chain</source>
        <translation>、HD 链</translation>
    </message>
    <message>
        <source>, the HD chain and its counters</source>
        <translation>、HD 链及其计数器</translation>
    </message>
    <message>
        <source>, the master key</source>
        <translation>、主密钥</translation>
    </message>
    <message>
        <source>; %u key pool entries whose keys were lost were left out</source>
        <translation>；%u 个密钥已丢失的密钥池条目被略去</translation>
    </message>
    <message>
        <source>; %u keys</source>
        <translation>；%u 个密钥</translation>
    </message>
    <message>
        <source>; %u keys of the backup, made before the wallet was encrypted, were not taken: they would be in the clear</source>
        <translation>；备份中的 %u 个密钥（在钱包加密之前备份）未被取用：它们会以明文存放</translation>
    </message>
    <message>
        <source>; LOST: the HD chain, the seed of the wallet&apos;s own keys, and with it %u keys derived from it, which were left out. The coins paid to the HD chain&apos;s addresses cannot be spent from this file: the newest backup that holds the HD chain, or the wallet&apos;s 24-word phrase given with -mnemonic to a new wallet file, restores them. New addresses are plain keys, kept only in this file and its backups</source>
        <translation>；已丢失：HD 链（钱包自身密钥的种子），以及由它派生的 %u 个密钥，它们已被略去。支付到 HD 链地址的币无法从此文件花费：含有 HD 链的最新备份，或用 -mnemonic 把钱包的 24 个助记词交给一个新的钱包文件，可以恢复它们。新地址为普通密钥，只保存在此文件及其备份中</translation>
    </message>
    <message>
        <source>; no backup of this wallet that passes the check was found to complete it from: keys on the damaged pages are lost</source>
        <translation>；没有找到通过检查、可用来补全它的此钱包备份：损坏页面上的密钥已丢失</translation>
    </message>
    <message>
        <source>; the key dates that survive name %u keys the file does not hold (those of the HD chain among them come back at the first unlock): %s</source>
        <translation>；留存的密钥日期记录指出 %u 个文件中没有的密钥（其中属于 HD 链的将在首次解锁时恢复）：%s</translation>
    </message>
    <message>
        <source>; the key dates that survive name 1 key that is lost: %s</source>
        <translation>；留存的密钥日期记录指出 1 个已丢失的密钥：%s</translation>
    </message>
    <message>
        <source>; the key dates that survive name %u keys that are lost: %s</source>
        <translation>；留存的密钥日期记录指出 %u 个已丢失的密钥：%s</translation>
    </message>
    <message>
        <source>%s cannot be looked up: %s</source>
        <translation>无法查询 %s：%s</translation>
    </message>
    <message>
        <source>Warning: the wallet&apos;s HD chain %s does not decrypt with its master key: no address is derived from it and its keys cannot sign; the wallet opened with its other keys. Restore the chain from its recovery words or a backup</source>
        <translation>警告：钱包的 HD 链 %s 无法用其主密钥解密：不会从它派生任何地址，它的密钥也无法签名；钱包已用其他密钥打开。请用其恢复助记词或备份恢复该链</translation>
    </message>
    <message>
        <source>Wallet file %s may hold secrets in the clear (private keys, or the master key under the former passphrase) on its freed pages and in its database log: whether it is due for a rebuild cannot be read (%s). Check the disk that holds %s, then restart the node: the start rebuilds the file before it copies or loads it. Until a rebuild succeeds, no copy of the wallet is made.</source>
        <translation>钱包文件 %s 的已释放页面及其数据库日志中可能仍以明文保存着机密（私钥，或旧密码下的主密钥）：无法读取它是否需要重建（%s）。请检查保存 %s 的磁盘，然后重新启动节点：启动时会在复制或加载该文件之前重建它。在重建成功之前，不会制作钱包的任何副本。</translation>
    </message>
    <message>
        <source>the database environment does not open</source>
        <translation>数据库环境无法打开</translation>
    </message>
    <message>
        <source>; no backup of this wallet that passes the check was found to complete it from: the other keys on the damaged pages are lost</source>
        <translation>；没有找到通过检查、可用来补全它的此钱包备份：损坏页面上的其他密钥已丢失</translation>
    </message>
    <message>
        <source>; %u keys of the encrypted HD chain whose records were lost come back at the wallet&apos;s first unlock, which derives them again and rescans the chain for their transactions</source>
        <translation>；加密 HD 链中记录已丢失的 %u 个密钥将在钱包首次解锁时恢复：解锁会重新派生它们，并重新扫描区块链以查找它们的交易</translation>
    </message>
    <message>
        <source>Warning: 1 key of the wallet does not decrypt with its master key and was set aside (its record stays in the file, out of the key pool); the wallet opened with its other keys. Restore a backup for the coins of its address, or import its private key: %s.</source>
        <translation>警告：钱包的 1 个密钥无法用其主密钥解密，已被搁置（其记录仍保留在文件中，已移出密钥池）；钱包已用其他密钥打开。要取回该地址的币，请恢复备份或导入其私钥：%s。</translation>
    </message>
    <message>
        <source>Warning: %u keys of the wallet do not decrypt with its master key and were set aside (their records stay in the file, out of the key pool); the wallet opened with its other keys. Restore a backup for the coins of these addresses, or import their private keys: %s.</source>
        <translation>警告：钱包的 %u 个密钥无法用其主密钥解密，已被搁置（其记录仍保留在文件中，已移出密钥池）；钱包已用其他密钥打开。要取回这些地址的币，请恢复备份或导入它们的私钥：%s。</translation>
    </message>
    <message>
        <source>Of these, already handed out: %s; have them paid only once their keys are back.</source>
        <translation>其中已经给出的地址：%s；请在其密钥恢复之后再让人向其付款。</translation>
    </message>
    <message>
        <source>%s VESK waits at the addresses set aside.</source>
        <translation>有 %s VESK 在被搁置的地址上等待。</translation>
    </message>
    <message>
        <source>Mixing step failed: %s</source>
        <translation>混币步骤失败：%s</translation>
    </message>
    <message>
        <source>Warning: the rescan for the wallet&apos;s keys derived again could not read %u blocks between heights %d and %d (pruned away or damaged): what they paid to these keys is missing from the balance. Restart with -reindex and -rescan to read them.</source>
        <translation>警告：为钱包重新派生的密钥所做的重新扫描无法读取 %u 个区块（高度 %d 至 %d 之间，已被修剪或已损坏）：这些区块付给这些密钥的款项未计入余额。请使用 -reindex 和 -rescan 重新启动以读取它们。</translation>
    </message>
    <message>
        <source>; these backups hold keys of the wallet in the clear, from before it was encrypted: %s</source>
        <translation>；以下备份以明文保存着钱包在加密之前的密钥：%s</translation>
    </message>
    <message>
        <source>; these backups are of another wallet and were passed over: %s</source>
        <translation>；以下备份属于另一个钱包，已被跳过：%s</translation>
    </message>
    <message>
        <source>; the file cannot show whether these backups are this wallet's, and they were passed over: %s</source>
        <translation>；该文件无法表明以下备份是否属于本钱包，它们已被跳过：%s</translation>
    </message>
    <message>
        <source>Cannot create the wallet&apos;s HD chain: %s</source>
        <translation>无法创建钱包的 HD 链：%s</translation>
    </message>
    <message>
        <source>Warning: wallet %s already holds keys: -hdseed, -mnemonic and -mnemonicpassphrase are ignored, and it is not restored from them. To restore a wallet, give them with -wallet= naming a new file, or to a data directory without a wallet.</source>
        <translation>警告：钱包 %s 已含有密钥：-hdseed、-mnemonic 和 -mnemonicpassphrase 被忽略，钱包不会由它们恢复。要恢复钱包，请用 -wallet= 指定一个新文件来提供它们，或将它们提供给没有钱包的数据目录。</translation>
    </message>
    <message>
        <source>Cannot fill the wallet&apos;s key pool</source>
        <translation>无法填充钱包的密钥池</translation>
    </message>
    <message>
        <source>Cannot lock the data directory %s: %s.</source>
        <translation>无法锁定数据目录 %s：%s。</translation>
    </message>
    <message>
        <source>Cannot lock the data directory %s: another Vesk Core process is using it.</source>
        <translation>无法锁定数据目录 %s：另一个 Vesk Core 进程正在使用它。</translation>
    </message>
    <message>
        <source>Cannot open the lock file %s of the data directory: %s.</source>
        <translation>无法打开数据目录的锁文件 %s：%s。</translation>
    </message>
    <message>
        <source>Cannot resolve -bind address: &apos;%s&apos;</source>
        <translation>无法解析 -bind 地址：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>Cannot resolve -externalip address: &apos;%s&apos;</source>
        <translation>无法解析 -externalip 地址：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>Cannot resolve -whitebind address: &apos;%s&apos;</source>
        <translation>无法解析 -whitebind 地址：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>Cannot upgrade %s</source>
        <translation>无法升级 %s</translation>
    </message>
    <message>
        <source>Cannot use the data directory %s.</source>
        <translation>无法使用数据目录 %s。</translation>
    </message>
    <message>
        <source>Cannot write default address</source>
        <translation>无法写入默认地址</translation>
    </message>
    <message>
        <source>Copyright (C) %s The Vesk Core developers</source>
        <translation>版权所有 (C) %s Vesk Core 开发者</translation>
    </message>
    <message>
        <source>Distributed under the MIT software license, see the accompanying file COPYING or &lt;https://opensource.org/licenses/MIT&gt;.</source>
        <translation>依据 MIT 软件许可证发布，参见随附的 COPYING 文件或 &lt;https://opensource.org/licenses/MIT&gt;。</translation>
    </message>
    <message>
        <source>Elliptic curve cryptography sanity check failure. Aborting.</source>
        <translation>椭圆曲线密码学完整性检查失败。正在中止。</translation>
    </message>
    <message>
        <source>Error initializing wallet database environment %s!</source>
        <translation>初始化钱包数据库环境 %s 出错！</translation>
    </message>
    <message>
        <source>Error loading %s: %s</source>
        <translation>加载 %s 出错：%s</translation>
    </message>
    <message>
        <source>Error loading %s: the order of its entries could not be written</source>
        <translation>加载 %s 出错：无法写入其条目的顺序</translation>
    </message>
    <message>
        <source>Error loading %s: the wallet needed to be rewritten, and the rewrite failed</source>
        <translation>加载 %s 出错：钱包需要重写，而重写失败</translation>
    </message>
    <message>
        <source>Error loading %s: wallet corrupted</source>
        <translation>加载 %s 出错：钱包已损坏</translation>
    </message>
    <message>
        <source>Error loading %s: wallet requires newer version of %s</source>
        <translation>加载 %s 出错：钱包需要更新版本的 %s</translation>
    </message>
    <message>
        <source>Error writing the chain-state rebuild flag to the block database</source>
        <translation>向区块数据库写入链状态重建标志出错</translation>
    </message>
    <message>
        <source>Error writing the reindex flag to the block database</source>
        <translation>向区块数据库写入重建索引标志出错</translation>
    </message>
    <message>
        <source>Failed to create backup %s!</source>
        <translation>创建备份 %s 失败！</translation>
    </message>
    <message>
        <source>Failed to create backup, error: %s</source>
        <translation>创建备份失败，错误：%s</translation>
    </message>
    <message>
        <source>Failed to delete backup, error: %s</source>
        <translation>删除备份失败，错误：%s</translation>
    </message>
    <message>
        <source>Failed to load fulfilled requests cache from</source>
        <translation>无法加载已完成请求缓存，位置：</translation>
    </message>
    <message>
        <source>Failed to load governance cache from</source>
        <translation>无法加载治理缓存，位置：</translation>
    </message>
    <message>
        <source>Failed to load masternode cache from</source>
        <translation>无法加载主节点缓存，位置：</translation>
    </message>
    <message>
        <source>Failed to load masternode payments cache from</source>
        <translation>无法加载主节点支付缓存，位置：</translation>
    </message>
    <message>
        <source>Invalid -onion address: &apos;%s&apos;</source>
        <translation>无效的 -onion 地址：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>Invalid -proxy address: &apos;%s&apos;</source>
        <translation>无效的 -proxy 地址：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>Invalid amount for -%s=&lt;amount&gt;: &apos;%s&apos;</source>
        <translation>-%s=&lt;amount&gt; 的金额无效：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>Invalid block hash for -assumevalid: &apos;%s&apos;</source>
        <translation>-assumevalid 的区块哈希无效：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>Invalid masternodeprivkey. Please see documenation.</source>
        <translation>无效的 masternodeprivkey。请参阅文档。</translation>
    </message>
    <message>
        <source>Invalid netmask specified in -whitelist: &apos;%s&apos;</source>
        <translation>-whitelist 中指定的子网掩码无效：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>It holds the wallet&apos;s keys in the clear, from before the wallet was encrypted: keep it as safe as the passphrase, or remove it.</source>
        <translation>它以明文保存着钱包在加密之前的密钥：请像保管密码一样妥善保管它，或将它删除。</translation>
    </message>
    <message>
        <source>It is left as it was. %s</source>
        <translation>它保持原样。%s</translation>
    </message>
    <message>
        <source>It kept %s.</source>
        <translation>它保留了 %s。</translation>
    </message>
    <message>
        <source>Load change info failed. Exiting.</source>
        <translation>加载变更信息失败。正在退出。</translation>
    </message>
    <message>
        <source>Need to specify a port with -whitebind: &apos;%s&apos;</source>
        <translation>必须为 -whitebind 指定端口：&apos;%s&apos;</translation>
    </message>
    <message>
        <source>Prune cannot be configured with a negative value.</source>
        <translation>修剪不能设置为负值。</translation>
    </message>
    <message>
        <source>Prune configured below the minimum of %d MiB.  Please use a higher number.</source>
        <translation>修剪设置低于最小值 %d MiB。请使用更大的数值。</translation>
    </message>
    <message>
        <source>Prune mode cannot keep a transaction index: start with -txindex=0.</source>
        <translation>修剪模式无法保留交易索引：请以 -txindex=0 启动。</translation>
    </message>
    <message>
        <source>Reducing -maxconnections from %d to %d, because of system limitations.</source>
        <translation>由于系统限制，将 -maxconnections 从 %d 减少到 %d。</translation>
    </message>
    <message>
        <source>Restore it from a backup.</source>
        <translation>请从备份恢复它。</translation>
    </message>
    <message>
        <source>Restore it from a backup; the newest automatic one is %s.</source>
        <translation>请从备份恢复它；最新的自动备份是 %s。</translation>
    </message>
    <message>
        <source>These backups are of another wallet and were passed over: %s.</source>
        <translation>以下备份属于另一个钱包，已被跳过：%s。</translation>
    </message>
    <message>
        <source>The file cannot show whether these backups are this wallet's, and they were passed over: %s.</source>
        <translation>该文件无法表明以下备份是否属于本钱包，它们已被跳过：%s。</translation>
    </message>
    <message>
        <source>It holds every key in the clear: if the wallet was encrypted, it was made before the encryption, and restored, the wallet is plain; encrypt it again then, and keep that backup as safe as the passphrase, or remove it.</source>
        <translation>它以明文保存着所有密钥：如果钱包曾经加密，它是在加密之前制作的，恢复后钱包是未加密的；那时请重新加密钱包，并像保管密码一样妥善保管该备份，或将其删除。</translation>
    </message>
    <message>
        <source>The block database keeps a transaction index, which prune mode cannot keep: restart once with -reindex and -txindex=0.</source>
        <translation>区块数据库保留着交易索引，而修剪模式无法保留它：请以 -reindex 和 -txindex=0 重新启动一次。</translation>
    </message>
    <message>
        <source>The block files of this data directory have been pruned, so -reindex-chainstate cannot rebuild the chain state from them: use -reindex.</source>
        <translation>此数据目录的区块文件已被修剪，因此 -reindex-chainstate 无法从中重建链状态：请使用 -reindex。</translation>
    </message>
    <message>
        <source>The block files of this data directory have been pruned: start with -prune, or with -reindex to fetch the whole chain again.</source>
        <translation>此数据目录的区块文件已被修剪：请以 -prune 启动，或以 -reindex 启动以重新获取整条链。</translation>
    </message>
    <message>
        <source>The key records of wallet file %s could not be salvaged; it is left as it was. %s</source>
        <translation>无法挽救钱包文件 %s 的密钥记录；它保持原样。%s</translation>
    </message>
    <message>
        <source>The newest backup, which holds more, is kept out of the rotation of the backups as %s.</source>
        <translation>最新的备份含有更多内容，已作为 %s 保留在备份轮换之外。</translation>
    </message>
    <message>
        <source>The wallet&apos;s RPC commands could not join the command table</source>
        <translation>钱包的 RPC 命令无法加入命令表</translation>
    </message>
    <message>
        <source>The wallet&apos;s rescan cannot read block %d from disk (pruned away or damaged); restart with -reindex to get the blocks again</source>
        <translation>钱包的重新扫描无法从磁盘读取区块 %d（已被修剪或已损坏）；请以 -reindex 重新启动以重新获取这些区块</translation>
    </message>
    <message>
        <source>This is experimental software. Use it at your own risk, and keep backups of your wallet.</source>
        <translation>这是实验性软件。使用风险自负，并请保留钱包的备份。</translation>
    </message>
    <message>
        <source>This product includes cryptographic software from the OpenSSL project &lt;https://www.openssl.org&gt;, the secp256k1 library, LevelDB, Berkeley DB, libevent &lt;https://libevent.org&gt; and the Boost libraries &lt;https://www.boost.org&gt;.</source>
        <translation>本产品包含来自 OpenSSL 项目 &lt;https://www.openssl.org&gt;、secp256k1 库、LevelDB、Berkeley DB、libevent &lt;https://libevent.org&gt; 和 Boost 库 &lt;https://www.boost.org&gt; 的密码学软件。</translation>
    </message>
    <message>
        <source>Total length of network version string (%i) exceeds maximum length (%i). Reduce the number or size of uacomments.</source>
        <translation>网络版本字符串的总长度（%i）超过最大长度（%i）。请减少 uacomments 的数量或大小。</translation>
    </message>
    <message>
        <source>User Agent comment (%s) contains unsafe characters.</source>
        <translation>用户代理注释（%s）包含不安全的字符。</translation>
    </message>
    <message>
        <source>Verify detail.dat failed. Exiting</source>
        <translation>校验 detail.dat 失败。正在退出</translation>
    </message>
    <message>
        <source>Wallet %s must be a file name inside the data directory %s, not a path</source>
        <translation>钱包 %s 必须是数据目录 %s 中的文件名，而不是路径</translation>
    </message>
    <message>
        <source>Wallet %s needed to be rewritten: restart %s to complete</source>
        <translation>钱包 %s 需要重写：请重新启动 %s 以完成</translation>
    </message>
    <message>
        <source>Wallet file %s is %s, and copies of a wallet are beside it: %s. A new wallet, with new keys, is not made over them. Put the copy that holds your keys back as %s (the newest backup passes the check; a wallet.&lt;time&gt;.bak file is a damaged file kept by a salvage, which the start then rebuilds), or move them all away to start a new wallet.</source>
        <translation>钱包文件 %s %s，而它旁边有钱包的副本：%s。不会在它们之上创建带有新密钥的新钱包。请把保存着您密钥的副本放回为 %s（最新的备份能通过检查；wallet.&lt;time&gt;.bak 文件是挽救时保留的损坏文件，启动时会重建它），或者把它们全部移走以创建新钱包。</translation>
    </message>
    <message>
        <source>Wallet file %s is damaged and could not be rebuilt.</source>
        <translation>钱包文件 %s 已损坏，且无法重建。</translation>
    </message>
    <message>
        <source>Wallet file %s is damaged and has lost its HD chain, the seed of its keys: rebuilt without it, the wallet could not spend its coins. Started with -salvagewallet, it keeps the other keys that read whole and goes on without the HD chain.</source>
        <translation>钱包文件 %s 已损坏，并丢失了它的 HD 链（其密钥的种子）：没有它而重建，钱包将无法花费其币。以 -salvagewallet 启动时，它会保留其他可完整读取的密钥，并在没有 HD 链的情况下继续。</translation>
    </message>
    <message>
        <source>Wallet file %s is damaged and has lost its master key, which its encrypted keys need, and no backup that passes the check holds it: started so, the wallet could not open its keys with any passphrase.</source>
        <translation>钱包文件 %s 已损坏，并丢失了其加密密钥所需的主密钥，而且没有通过检查的备份保存着它：就这样启动，钱包将无法用任何密码打开它的密钥。</translation>
    </message>
    <message>
        <source>Wallet is locked, can&apos;t replenish keypool! Automatic backups and mixing are disabled, please unlock your wallet to replenish keypool.</source>
        <translation>钱包已锁定，无法补充密钥池！自动备份和混币已禁用，请解锁钱包以补充密钥池。</translation>
    </message>
    <message>
        <source>Warning: -salvagewallet kept only the key records of wallet file %s; the former file is kept as %s in %s.</source>
        <translation>警告：-salvagewallet 只保留了钱包文件 %s 的密钥记录；原文件以 %s 保存在 %s 中。</translation>
    </message>
    <message>
        <source>Warning: some records of %s could not be read and were skipped; every key record it holds was read, and transactions the file lost are looked for again on the chain.</source>
        <translation>警告：%s 的部分记录无法读取，已被跳过；它保存的每条密钥记录都已读取，文件丢失的交易将在链上重新查找。</translation>
    </message>
    <message>
        <source>Warning: the masternode configuration file %s can be read by other users; it holds private keys (chmod 600 it).</source>
        <translation>警告：主节点配置文件 %s 可被其他用户读取；它保存着私钥（请对它执行 chmod 600）。</translation>
    </message>
    <message>
        <source>Warning: wallet file %s was damaged and has been rebuilt from the records that could still be read: %s. The records on its damaged pages are lost; the wallet&apos;s transactions are looked for again on the chain. The damaged file is kept as %s in %s. If your balance or transactions look wrong, restore a backup.</source>
        <translation>警告：钱包文件 %s 已损坏，已根据仍可读取的记录重建：%s。其损坏页面上的记录已丢失；钱包的交易将在链上重新查找。损坏的文件以 %s 保存在 %s 中。如果您的余额或交易看起来不对，请恢复备份。</translation>
    </message>
    <message>
        <source>Wasn&apos;t able to create wallet backup folder %s!</source>
        <translation>无法创建钱包备份文件夹 %s！</translation>
    </message>
    <message>
        <source>You can not start a masternode in litemode</source>
        <translation>不能在精简模式下启动主节点</translation>
    </message>
    <message>
        <source>You must specify a masternodeprivkey in the configuration. Please see documentation for help.</source>
        <translation>您必须在配置中指定 masternodeprivkey。请参阅文档获取帮助。</translation>
    </message>
    <message>
        <source>acceptnonstdtxn is not currently supported for %s chain</source>
        <translation>%s 链目前不支持 acceptnonstdtxn</translation>
    </message>
    <message>
        <source>empty</source>
        <translation>为空</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>不存在</translation>
    </message>
    <message>
        <source>without any key</source>
        <translation>不含任何密钥</translation>
    </message>
    <message>
        <source>%1 of the balance waits for a block: the unconfirmed transactions paying it are at the pool&apos;s chain limit.</source>
        <translation>余额中有 %1 正在等待区块：支付它的未确认交易已达到交易池的链长上限。</translation>
    </message>
    <message>
        <source>Zaplock doesn&apos;t support sending high values of transaction inputs yet. Values of transaction inputs are currently limited to %1 VESK.</source>
        <translation>Zaplock 暂不支持发送高额的交易输入。交易输入的金额目前限制为 %1 VESK。</translation>
    </message>
    <message>
        <source>%1 of the balance can pay with Zaplock; %2 cannot yet: Zaplock spends only outputs with at least %3 confirmations.</source>
        <translation>余额中有 %1 可用于 Zaplock 支付；%2 暂时不能：Zaplock 只花费至少有 %3 个确认的输出。</translation>
    </message>
    <message>
        <source>%1 of the balance cannot pay with Zaplock: its outputs carry a payload whose value an instant-lock request does not count.</source>
        <translation>余额中有 %1 不能用于 Zaplock 支付：其输出带有附加数据，即时锁定请求不计算其金额。</translation>
    </message>
    <message>
        <source>Asset transfer transaction can use locked function only</source>
        <translation>资产转账交易只能使用锁定功能</translation>
    </message>
    <message>
        <source>Change index out of range</source>
        <translation>找零位置超出范围</translation>
    </message>
    <message>
        <source>Insufficient funds.</source>
        <translation>资金不足。</translation>
    </message>
    <message>
        <source>Invalid address of the application transaction</source>
        <translation>应用交易的地址无效</translation>
    </message>
    <message>
        <source>Invalid locked month (min: 0, max: 120)</source>
        <translation>无效的锁定月数（最小：0，最大：120）</translation>
    </message>
    <message>
        <source>Keypool ran out, please call keypoolrefill first</source>
        <translation>密钥池已用完，请先调用 keypoolrefill</translation>
    </message>
    <message>
        <source>Please transfer at least 0.01 VESK to address(%s).</source>
        <translation>请至少转账 0.01 VESK 到地址（%s）。</translation>
    </message>
    <message>
        <source>Signing transaction failed</source>
        <translation>交易签名失败</translation>
    </message>
    <message>
        <source>Synchronizing block data</source>
        <translation>正在同步区块数据</translation>
    </message>
    <message>
        <source>The transaction amount is too small to pay the fee</source>
        <translation>交易金额太小，不足以支付手续费</translation>
    </message>
    <message>
        <source>The transaction amount is too small to send after the fee has been deducted</source>
        <translation>扣除手续费后，交易金额太小，无法发送</translation>
    </message>
    <message>
        <source>Transaction amount too small</source>
        <translation>交易金额太小</translation>
    </message>
    <message>
        <source>Transaction amounts must be positive</source>
        <translation>交易金额必须为正数</translation>
    </message>
    <message>
        <source>Transaction fee could not be settled</source>
        <translation>无法确定交易手续费</translation>
    </message>
    <message>
        <source>Transaction input is not an output of the wallet</source>
        <translation>交易输入不是本钱包的输出</translation>
    </message>
    <message>
        <source>Transaction reserver is too large</source>
        <translation>交易的附加数据太大</translation>
    </message>
    <message>
        <source>Transaction too large for fee policy</source>
        <translation>交易对于手续费策略而言太大</translation>
    </message>
    <message>
        <source>Transaction too large</source>
        <translation>交易太大</translation>
    </message>
    <message>
        <source>Zaplock requires inputs with at least %d confirmations, you might need to wait a few minutes and try again.</source>
        <translation>Zaplock 要求输入至少有 %d 个确认，您可能需要等待几分钟后再试。</translation>
    </message>
    <message>
        <source>Cannot get admin address</source>
        <translation>无法获取管理员地址</translation>
    </message>
    <message>
        <source>Cannot get app info by app id</source>
        <translation>无法通过应用 ID 获取应用信息</translation>
    </message>
    <message>
        <source>Cannot get asset info by asset id</source>
        <translation>无法通过资产 ID 获取资产信息</translation>
    </message>
    <message>
        <source>Get candy information failed</source>
        <translation>获取糖果信息失败</translation>
    </message>
    <message>
        <source>Insufficient asset funds.</source>
        <translation>资产余额不足。</translation>
    </message>
    <message>
        <source>Invalid asset coins</source>
        <translation>无效的资产输出</translation>
    </message>
    <message>
        <source>Invalid vesk coins</source>
        <translation>无效的 Vesk 输出</translation>
    </message>
    <message>
        <source>Issue asset need 1 admin only</source>
        <translation>发行资产只能有 1 个管理员</translation>
    </message>
    <message>
        <source>Please transfer at least 0.01 VESK to wallet.</source>
        <translation>请向钱包转入至少 0.01 VESK。</translation>
    </message>
    <message>
        <source>Reach the current asset change limit,please try again later.</source>
        <translation>资产余额正在等待区块：支付它的未确认交易已达到交易池的链长上限，请稍后再试。</translation>
    </message>
    <message>
        <source>Reach the current change limit,please try again later.</source>
        <translation>余额正在等待区块：支付它的未确认交易已达到交易池的链长上限，请稍后再试。</translation>
    </message>
    <message>
        <source>Register app need 1 admin only</source>
        <translation>注册应用只能有 1 个管理员</translation>
    </message>
    <message>
        <source>Unable to locate enough Quelmix non-denominated funds for this transaction that are not equal 1000 VESK.</source>
        <translation>无法找到足够的、不等于 1000 VESK 的 Quelmix 非面额化资金来完成此交易。</translation>
    </message>
    <message>
        <source>Unable to locate enough funds for this transaction that are not equal 1000 VESK.</source>
        <translation>无法找到足够的、不等于 1000 VESK 的资金来完成此交易。</translation>
    </message>
    <message>
        <source>Can&apos;t find random Masternode.</source>
        <translation>无法找到随机主节点。</translation>
    </message>
    <message>
        <source>Can&apos;t mix while sync in progress.</source>
        <translation>同步进行中，无法混币。</translation>
    </message>
    <message>
        <source>Can&apos;t mix: no compatible inputs found!</source>
        <translation>无法混币：未找到兼容的输入！</translation>
    </message>
    <message>
        <source>Invalid value for -txconfirmtarget=&lt;n&gt;: &apos;%d&apos;</source>
        <translation>无效的 -txconfirmtarget=&lt;n&gt; 值：&apos;%d&apos;</translation>
    </message>
    <message>
        <source>Warning: Unknown block versions being mined! It&apos;s possible unknown rules are in effect</source>
        <translation>警告：正在挖出未知版本的区块！可能有未知的规则已生效</translation>
    </message>
    <message>
        <source>%s - %d confirmations</source>
        <translation>%s - %d 个确认</translation>
    </message>
    <message>
        <source>(%d could be used only on mainnet)</source>
        <translation>（%d 只能在主网上使用）</translation>
    </message>
    <message>
        <source>(must be %d for mainnet)</source>
        <translation>（主网上必须为 %d）</translation>
    </message>
    <message>
        <source>Automatic backups disabled</source>
        <translation>自动备份已禁用</translation>
    </message>
    <message>
        <source>Chain selection options:</source>
        <translation>链选择选项：</translation>
    </message>
    <message>
        <source>Connect to JSON-RPC on &lt;port&gt; (%s)</source>
        <translation>连接到 &lt;port&gt; 上的 JSON-RPC（%s）</translation>
    </message>
    <message>
        <source>Could not locate RPC credentials. No authentication cookie could be found, and no rpcpassword is set in the configuration file (%s)</source>
        <translation>找不到 RPC 凭据。既找不到身份验证 cookie，配置文件（%s）中也未设置 rpcpassword</translation>
    </message>
    <message>
        <source>Could not parse masternode.conf</source>
        <translation>无法解析 masternode.conf</translation>
    </message>
    <message>
        <source>ERROR! Failed to create automatic backup</source>
        <translation>错误！创建自动备份失败</translation>
    </message>
    <message>
        <source>Error connecting to Masternode.</source>
        <translation>连接主节点出错。</translation>
    </message>
    <message>
        <source>Error reading from database, shutting down.</source>
        <translation>读取数据库出错，正在关闭。</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Error: A fatal internal error occurred (%s), see debug.log for details</source>
        <translation>错误：发生了致命的内部错误（%s），详情请见 debug.log</translation>
    </message>
    <message>
        <source>Error: Disk space is low!</source>
        <translation>错误：磁盘空间不足！</translation>
    </message>
    <message>
        <source>Error: Listening for incoming connections failed (listen returned error %s)</source>
        <translation>错误：监听传入连接失败（listen 返回错误 %s）</translation>
    </message>
    <message>
        <source>Failed to parse host:port string</source>
        <translation>无法解析 host:port 字符串</translation>
    </message>
    <message>
        <source>Found unconfirmed denominated outputs, will wait till they confirm to continue.</source>
        <translation>发现未确认的面额化输出，将等待它们确认后继续。</translation>
    </message>
    <message>
        <source>Get help for a command</source>
        <translation>获取某个命令的帮助</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>Invalid port detected in masternode.conf</source>
        <translation>在 masternode.conf 中检测到无效的端口</translation>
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
        <translation>列出命令</translation>
    </message>
    <message>
        <source>Masternode input must have at least %d confirmations</source>
        <translation>主节点输入必须至少有 %d 个确认</translation>
    </message>
    <message>
        <source>Masternode successfully started</source>
        <translation>主节点已成功启动</translation>
    </message>
    <message>
        <source>Masternode:</source>
        <translation>主节点：</translation>
    </message>
    <message>
        <source>Mixing in progress...</source>
        <translation>正在混币...</translation>
    </message>
    <message>
        <source>No Masternodes detected.</source>
        <translation>未检测到主节点。</translation>
    </message>
    <message>
        <source>No compatible Masternode found.</source>
        <translation>未找到兼容的主节点。</translation>
    </message>
    <message>
        <source>Node just started, not yet activated</source>
        <translation>节点刚刚启动，尚未激活</translation>
    </message>
    <message>
        <source>Not capable masternode: </source>
        <translation>不具备条件的主节点：</translation>
    </message>
    <message>
        <source>Not enough funds to anonymize.</source>
        <translation>没有足够的资金可供匿名化。</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>选项：</translation>
    </message>
    <message>
        <source>Password for JSON-RPC connections</source>
        <translation>JSON-RPC 连接的密码</translation>
    </message>
    <message>
        <source>Port: %d</source>
        <translation>端口：%d</translation>
    </message>
    <message>
        <source>Send command to Vesk Core</source>
        <translation>向 Vesk Core 发送命令</translation>
    </message>
    <message>
        <source>Send commands to node running on &lt;ip&gt; (default: %s)</source>
        <translation>向运行在 &lt;ip&gt; 上的节点发送命令（默认：%s）</translation>
    </message>
    <message>
        <source>Session timed out.</source>
        <translation>会话已超时。</translation>
    </message>
    <message>
        <source>Specify configuration file (default: %s)</source>
        <translation>指定配置文件（默认：%s）</translation>
    </message>
    <message>
        <source>Specify data directory</source>
        <translation>指定数据目录</translation>
    </message>
    <message>
        <source>Sync in progress. Must wait until sync is complete to start Masternode</source>
        <translation>同步进行中。必须等待同步完成后才能启动主节点</translation>
    </message>
    <message>
        <source>This help message</source>
        <translation>此帮助信息</translation>
    </message>
    <message>
        <source>Timeout during HTTP requests (default: %d)</source>
        <translation>HTTP 请求的超时时间（默认：%d）</translation>
    </message>
    <message>
        <source>Too many %f denominations, removing.</source>
        <translation>%f 面额的输出过多，正在移除。</translation>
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
        <translation>使用测试链</translation>
    </message>
    <message>
        <source>Username for JSON-RPC connections</source>
        <translation>JSON-RPC 连接的用户名</translation>
    </message>
    <message>
        <source>Very low number of keys left: %d</source>
        <translation>剩余的密钥数量非常少：%d</translation>
    </message>
    <message>
        <source>Vesk Core RPC client version</source>
        <translation>Vesk Core RPC 客户端版本</translation>
    </message>
    <message>
        <source>WARNING! Failed to replenish keypool, please unlock your wallet to do so.</source>
        <translation>警告！补充密钥池失败，请解锁钱包以进行补充。</translation>
    </message>
    <message>
        <source>Wait for RPC server to start</source>
        <translation>等待 RPC 服务器启动</translation>
    </message>
    <message>
        <source>Wallet is locked.</source>
        <translation>钱包已锁定。</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Warning: The network does not appear to fully agree! Some miners appear to be experiencing issues.</source>
        <translation>警告：网络似乎并不完全一致！部分矿工似乎遇到了问题。</translation>
    </message>
    <message>
        <source>Warning: We do not appear to fully agree with our peers! You may need to upgrade, or other nodes may need to upgrade.</source>
        <translation>警告：我们似乎与对等节点并不完全一致！您可能需要升级，或者其他节点可能需要升级。</translation>
    </message>
    <message>
        <source>Warning: incorrect parameter -walletbackupsdir, path must exist! Using default path.</source>
        <translation>警告：参数 -walletbackupsdir 不正确，路径必须存在！将使用默认路径。</translation>
    </message>
    <message>
        <source>Warning: unknown new rules activated (versionbit %i)</source>
        <translation>警告：未知的新规则已激活（versionbit %i）</translation>
    </message>
    <message>
        <source>no mixing available.</source>
        <translation>没有可用的混币。</translation>
    </message>
    <message>
        <source>see debug.log for details.</source>
        <translation>详情请见 debug.log。</translation>
    </message>
    <message>
        <source>the wallet already has an HD chain</source>
        <translation>钱包已有 HD 链</translation>
    </message>
    <message>
        <source>-hdseed must be 16 to 64 bytes of hex</source>
        <translation>-hdseed 必须是 16 到 64 字节的十六进制数</translation>
    </message>
    <message>
        <source>the seed was refused</source>
        <translation>种子被拒绝</translation>
    </message>
    <message>
        <source>the mnemonic was refused</source>
        <translation>助记词被拒绝</translation>
    </message>
    <message>
        <source>-mnemonic is not a valid phrase (a word not in the list, a wrong number of words or a wrong checksum)</source>
        <translation>-mnemonic 不是有效的助记词（有不在词表中的单词、单词数量错误或校验和错误）</translation>
    </message>
    <message>
        <source>the HD chain was refused</source>
        <translation>HD 链被拒绝</translation>
    </message>
</context>
</TS>
