<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>PelorinGUI</name>
    <message>
        <source>  &amp;Overview</source>
        <translation>  &amp;Overview</translation>
    </message>
    <message>
        <source>Show general overview of wallet</source>
        <translation>Show general overview of wallet</translation>
    </message>
    <message>
        <source>  &amp;Send</source>
        <translation>  &amp;Send</translation>
    </message>
    <message>
        <source>Send coins to a Vesk address</source>
        <translation>Send coins to a Vesk address</translation>
    </message>
    <message>
        <source>  &amp;Receive</source>
        <translation>  &amp;Receive</translation>
    </message>
    <message>
        <source>Request payments (generates QR codes and vesk: URIs)</source>
        <translation>Request payments (generates QR codes and vesk: URIs)</translation>
    </message>
    <message>
        <source>  &amp;Transactions</source>
        <translation>  &amp;Transactions</translation>
    </message>
    <message>
        <source>Browse transaction history</source>
        <translation>Browse transaction history</translation>
    </message>
    <message>
        <source>  &amp;Locked</source>
        <translation>  &amp;Locked</translation>
    </message>
    <message>
        <source>Browse locked transaction history</source>
        <translation>Browse locked transaction history</translation>
    </message>
    <message>
        <source>  A&amp;pplications</source>
        <translation>  A&amp;pplications</translation>
    </message>
    <message>
        <source>Browse applications regist</source>
        <translation>Browse applications regist</translation>
    </message>
    <message>
        <source>  &amp;Assets</source>
        <translation>  &amp;Assets</translation>
    </message>
    <message>
        <source>Browse Assets distribution</source>
        <translation>Browse Assets distribution</translation>
    </message>
    <message>
        <source>  &amp;Candy</source>
        <translation>  &amp;Candy</translation>
    </message>
    <message>
        <source>Browse Candy</source>
        <translation>Browse Candy</translation>
    </message>
    <message>
        <source>  &amp;Masternodes</source>
        <translation>  &amp;Masternodes</translation>
    </message>
    <message>
        <source>Browse masternodes</source>
        <translation>Browse masternodes</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Quit application</source>
        <translation>Quit application</translation>
    </message>
    <message>
        <source>&amp;About Vesk Core</source>
        <translation>&amp;About Vesk Core</translation>
    </message>
    <message>
        <source>Show information about Vesk Core</source>
        <translation>Show information about Vesk Core</translation>
    </message>
    <message>
        <source>About &amp;Qt</source>
        <translation>About &amp;Qt</translation>
    </message>
    <message>
        <source>Show information about Qt</source>
        <translation>Show information about Qt</translation>
    </message>
    <message>
        <source>&amp;Options...</source>
        <translation>&amp;Options...</translation>
    </message>
    <message>
        <source>Modify configuration options for Vesk Core</source>
        <translation>Modify configuration options for Vesk Core</translation>
    </message>
    <message>
        <source>&amp;Show / Hide</source>
        <translation>&amp;Show / Hide</translation>
    </message>
    <message>
        <source>Show or hide the main Window</source>
        <translation>Show or hide the main Window</translation>
    </message>
    <message>
        <source>&amp;Encrypt Wallet...</source>
        <translation>&amp;Encrypt Wallet...</translation>
    </message>
    <message>
        <source>Encrypt the private keys that belong to your wallet</source>
        <translation>Encrypt the private keys that belong to your wallet</translation>
    </message>
    <message>
        <source>&amp;Backup Wallet...</source>
        <translation>&amp;Backup Wallet...</translation>
    </message>
    <message>
        <source>Backup wallet to another location</source>
        <translation>Backup wallet to another location</translation>
    </message>
    <message>
        <source>&amp;Change Passphrase...</source>
        <translation>&amp;Change Passphrase...</translation>
    </message>
    <message>
        <source>Change the passphrase used for wallet encryption</source>
        <translation>Change the passphrase used for wallet encryption</translation>
    </message>
    <message>
        <source>&amp;Unlock Wallet...</source>
        <translation>&amp;Unlock Wallet...</translation>
    </message>
    <message>
        <source>Unlock wallet</source>
        <translation>Unlock wallet</translation>
    </message>
    <message>
        <source>&amp;Lock Wallet</source>
        <translation>&amp;Lock Wallet</translation>
    </message>
    <message>
        <source>Sign &amp;message...</source>
        <translation>Sign &amp;message...</translation>
    </message>
    <message>
        <source>Sign messages with your Vesk addresses to prove you own them</source>
        <translation>Sign messages with your Vesk addresses to prove you own them</translation>
    </message>
    <message>
        <source>&amp;Verify message...</source>
        <translation>&amp;Verify message...</translation>
    </message>
    <message>
        <source>Verify messages to ensure they were signed with specified Vesk addresses</source>
        <translation>Verify messages to ensure they were signed with specified Vesk addresses</translation>
    </message>
    <message>
        <source>&amp;Information</source>
        <translation>&amp;Information</translation>
    </message>
    <message>
        <source>Show diagnostic information</source>
        <translation>Show diagnostic information</translation>
    </message>
    <message>
        <source>&amp;Debug console</source>
        <translation>&amp;Debug console</translation>
    </message>
    <message>
        <source>Open debugging console</source>
        <translation>Open debugging console</translation>
    </message>
    <message>
        <source>&amp;Network Monitor</source>
        <translation>&amp;Network Monitor</translation>
    </message>
    <message>
        <source>Show network monitor</source>
        <translation>Show network monitor</translation>
    </message>
    <message>
        <source>&amp;Peers list</source>
        <translation>&amp;Peers list</translation>
    </message>
    <message>
        <source>Show peers info</source>
        <translation>Show peers info</translation>
    </message>
    <message>
        <source>Wallet &amp;Repair</source>
        <translation>Wallet &amp;Repair</translation>
    </message>
    <message>
        <source>Show wallet repair options</source>
        <translation>Show wallet repair options</translation>
    </message>
    <message>
        <source>Open Wallet &amp;Configuration File</source>
        <translation>Open Wallet &amp;Configuration File</translation>
    </message>
    <message>
        <source>Open configuration file</source>
        <translation>Open configuration file</translation>
    </message>
    <message>
        <source>Open &amp;Masternode Configuration File</source>
        <translation>Open &amp;Masternode Configuration File</translation>
    </message>
    <message>
        <source>Open Masternode configuration file</source>
        <translation>Open Masternode configuration file</translation>
    </message>
    <message>
        <source>Show Automatic &amp;Backups</source>
        <translation>Show Automatic &amp;Backups</translation>
    </message>
    <message>
        <source>Show automatically created wallet backups</source>
        <translation>Show automatically created wallet backups</translation>
    </message>
    <message>
        <source>&amp;Sending addresses...</source>
        <translation>&amp;Sending addresses...</translation>
    </message>
    <message>
        <source>Show the list of used sending addresses and labels</source>
        <translation>Show the list of used sending addresses and labels</translation>
    </message>
    <message>
        <source>&amp;Receiving addresses...</source>
        <translation>&amp;Receiving addresses...</translation>
    </message>
    <message>
        <source>Show the list of used receiving addresses and labels</source>
        <translation>Show the list of used receiving addresses and labels</translation>
    </message>
    <message>
        <source>Open &amp;URI...</source>
        <translation>Open &amp;URI...</translation>
    </message>
    <message>
        <source>Open a vesk: URI or payment request</source>
        <translation>Open a vesk: URI or payment request</translation>
    </message>
    <message>
        <source>&amp;Command-line options</source>
        <translation>&amp;Command-line options</translation>
    </message>
    <message>
        <source>Show the Vesk Core help message to get a list with possible Vesk Core command-line options</source>
        <translation>Show the Vesk Core help message to get a list with possible Vesk Core command-line options</translation>
    </message>
    <message>
        <source>&amp;Quelmix information</source>
        <translation>&amp;Quelmix information</translation>
    </message>
    <message>
        <source>Show the Quelmix basic information</source>
        <translation>Show the Quelmix basic information</translation>
    </message>
    <message>
        <source>Synchronizing with network...</source>
        <translation>Synchronizing with network...</translation>
    </message>
    <message>
        <source>Connecting to peers...</source>
        <translation>Connecting to peers...</translation>
    </message>
    <message>
        <source>Catching up...</source>
        <translation>Catching up...</translation>
    </message>
    <message>
        <source>Up to date</source>
        <translation>Up to date</translation>
    </message>
    <message>
        <source>Indexing blocks on disk...</source>
        <translation>Indexing blocks on disk...</translation>
    </message>
    <message>
        <source>Processing blocks on disk...</source>
        <translation>Processing blocks on disk...</translation>
    </message>
    <message>
        <source>Reindexing blocks on disk...</source>
        <translation>Reindexing blocks on disk...</translation>
    </message>
    <message>
        <source>Syncing Headers (%1%)...</source>
        <translation>Syncing Headers (%1%)...</translation>
    </message>
    <message>
        <source>%1 behind</source>
        <translation>%1 behind</translation>
    </message>
    <message>
        <source>Last received block was generated %1 ago.</source>
        <translation>Last received block was generated %1 ago.</translation>
    </message>
    <message>
        <source>Transactions after this will not yet be visible.</source>
        <translation>Transactions after this will not yet be visible.</translation>
    </message>
    <message>
        <source>Synchronizing additional data: %p%</source>
        <translation>Synchronizing additional data: %p%</translation>
    </message>
    <message>
        <source>Network activity disabled</source>
        <translation>Network activity disabled</translation>
    </message>
    <message>
        <source>HD key generation is &lt;b&gt;enabled&lt;/b&gt;</source>
        <translation>HD key generation is &lt;b&gt;enabled&lt;/b&gt;</translation>
    </message>
    <message>
        <source>HD key generation is &lt;b&gt;disabled&lt;/b&gt;</source>
        <translation>HD key generation is &lt;b&gt;disabled&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Wallet is &lt;b&gt;encrypted&lt;/b&gt; and currently &lt;b&gt;unlocked&lt;/b&gt;</source>
        <translation>Wallet is &lt;b&gt;encrypted&lt;/b&gt; and currently &lt;b&gt;unlocked&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Wallet is &lt;b&gt;encrypted&lt;/b&gt; and currently &lt;b&gt;unlocked&lt;/b&gt; for mixing only</source>
        <translation>Wallet is &lt;b&gt;encrypted&lt;/b&gt; and currently &lt;b&gt;unlocked&lt;/b&gt; for mixing only</translation>
    </message>
    <message>
        <source>Wallet is &lt;b&gt;encrypted&lt;/b&gt; and currently &lt;b&gt;locked&lt;/b&gt;</source>
        <translation>Wallet is &lt;b&gt;encrypted&lt;/b&gt; and currently &lt;b&gt;locked&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Unit to show amounts in. Click to select another unit.</source>
        <translation>Unit to show amounts in. Click to select another unit.</translation>
    </message>
    <message>
        <source>Vesk Core</source>
        <translation>Vesk Core</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abort</translation>
    </message>
    <message>
        <source>Sent transaction</source>
        <translation>Sent transaction</translation>
    </message>
    <message>
        <source>Incoming transaction</source>
        <translation>Incoming transaction</translation>
    </message>
    <message>
        <source>Date: %1
</source>
        <translation>Date: %1
</translation>
    </message>
    <message>
        <source>Amount: %1
</source>
        <translation>Amount: %1
</translation>
    </message>
    <message>
        <source>Type: %1
</source>
        <translation>Type: %1
</translation>
    </message>
    <message>
        <source>Label: %1
</source>
        <translation>Label: %1
</translation>
    </message>
    <message>
        <source>Address: %1
</source>
        <translation>Address: %1
</translation>
    </message>
    <message>
        <source>Asset Name: %1
</source>
        <translation>Asset Name: %1
</translation>
    </message>
</context>
<context>
    <name>Notificator</name>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
</context>
<context>
    <name>SplashScreen</name>
    <message>
        <source>[testnet]</source>
        <translation>[testnet]</translation>
    </message>
    <message>
        <source>[regtest]</source>
        <translation>[regtest]</translation>
    </message>
</context>
<context>
    <name>vesk-core</name>
    <message>
        <source>Loading...</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>Loading addresses...</source>
        <translation>Loading addresses...</translation>
    </message>
    <message>
        <source>Loading banlist...</source>
        <translation>Loading banlist...</translation>
    </message>
    <message>
        <source>Loading masternode cache...</source>
        <translation>Loading masternode cache...</translation>
    </message>
    <message>
        <source>Loading masternode payment cache...</source>
        <translation>Loading masternode payment cache...</translation>
    </message>
    <message>
        <source>Loading governance cache...</source>
        <translation>Loading governance cache...</translation>
    </message>
    <message>
        <source>Loading fulfilled requests cache...</source>
        <translation>Loading fulfilled requests cache...</translation>
    </message>
    <message>
        <source>Masternode cache is empty, skipping payments and governance cache...</source>
        <translation>Masternode cache is empty, skipping payments and governance cache...</translation>
    </message>
    <message>
        <source>Done loading</source>
        <translation>Done loading</translation>
    </message>
    <message>
        <source>Error loading block database</source>
        <translation>Error loading block database</translation>
    </message>
    <message>
        <source>Error opening block database</source>
        <translation>Error opening block database</translation>
    </message>
    <message>
        <source>Corrupted block database detected</source>
        <translation>Corrupted block database detected</translation>
    </message>
    <message>
        <source>Do you want to rebuild the block database now?</source>
        <translation>Do you want to rebuild the block database now?</translation>
    </message>
    <message>
        <source>Initializing networking failed</source>
        <translation>Initializing networking failed</translation>
    </message>
    <message>
        <source>Failed to listen on any port. Use -listen=0 if you want this.</source>
        <translation>Failed to listen on any port. Use -listen=0 if you want this.</translation>
    </message>
    <message>
        <source>Unable to start HTTP server. See debug log for details.</source>
        <translation>Unable to start HTTP server. See debug log for details.</translation>
    </message>
    <message>
        <source>Synchroning blockchain...</source>
        <translation>Synchroning blockchain...</translation>
    </message>
    <message>
        <source>Synchronization pending...</source>
        <translation>Synchronization pending...</translation>
    </message>
    <message>
        <source>Synchronizing masternodes...</source>
        <translation>Synchronizing masternodes...</translation>
    </message>
    <message>
        <source>Synchronizing masternode payments...</source>
        <translation>Synchronizing masternode payments...</translation>
    </message>
    <message>
        <source>Synchronizing governance objects...</source>
        <translation>Synchronizing governance objects...</translation>
    </message>
    <message>
        <source>Synchronization finished</source>
        <translation>Synchronization finished</translation>
    </message>
    <message>
        <source>Synchronization failed</source>
        <translation>Synchronization failed</translation>
    </message>
</context>
</TS>
