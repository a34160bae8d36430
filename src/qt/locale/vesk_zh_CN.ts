<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
        <translation>[测试网]</translation>
    </message>
    <message>
        <source>[regtest]</source>
        <translation>[回归测试网]</translation>
    </message>
</context>
<context>
    <name>vesk-core</name>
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
</context>
<context>
    <name>ModalOverlay</name>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
    <message>
        <source>Recent transactions may not yet be visible, and therefore your wallet's balance might be incorrect. This information will be correct once your wallet has finished synchronizing with the Vesk network, as detailed below.</source>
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
</context>
<context>
    <name>OverviewPage</name>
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
</context>
</TS>
