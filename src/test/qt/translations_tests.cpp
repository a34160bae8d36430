/*
 * Loads the interface translations for a chosen language and compares the texts that come out with
 * the expected ones, from window captions and toolkit buttons to wallet errors and mixing status
 * lines. Tests pick the language through setLanguage(), which feeds the stored setting and the
 * command line to loadTranslations(), then build widgets or call helpers and read their texts.
 * Node texts take a second path, the process-wide g_translationHook, which a test connects and
 * disconnects itself. The last test leaves languages aside and follows toolkit and start-up
 * messages into debug.log.
 */
#include <qt/base/guiutil.h>
#include <qt/base/platformstyle.h>
#include <qt/shell/guiresources.h>
#include <qt/shell/translations.h>
#include <qt/wallet/coincontroldialog.h>
#include <qt/wallet/sendcoinsdialog.h>

#include <consensus/chainparams.h>
#include <test/qt/qttest.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/translation.h>
#include <util/ui_interface.h>
#include <wallet/wallet.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

// The four translators are members because an installed QTranslator must stay alive while the
// application looks texts up in it. Qt Test runs initTestCase() once before the tests and
// cleanup() after each of them, and after each data row.
class TranslationTests : public QObject
{
    Q_OBJECT

    QTranslator m_qtBase, m_qt, m_base, m_locale;

    // Sets both sources of the language, then loads. For example, ("en", {"-lang=zh_CN"}) stores
    // one language and asks for another on the command line, and ("", {"-lang=de"}) leaves the
    // option as the only source. Both must be in place before loadTranslations() chooses between
    // them.
    void setLanguage(const QString& stored, const std::vector<std::string>& args)
    {
        // Empty means no stored choice: the key is removed, so a value from an earlier call cannot
        // linger.
        if (stored.isEmpty()) {
            QSettings().remove("language");
        } else {
            QSettings().setValue("language", stored);
        }
        SetTestCommandLine(args);
        loadTranslations(m_qtBase, m_qt, m_base, m_locale);
    }

    // Looks the text up afresh at each call. translate() gives back its source text when no
    // installed translator knows it, so getting "  &Overview" means untranslated. The two leading
    // spaces belong to the lookup key.
    static QString overview() { return QApplication::translate("PelorinGUI", "  &Overview"); }

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        // The send page reads the chain's parameters as it is built.
        SelectChainParams("regtest");
    }
    // Runs after a failed test too, since a failing QCOMPARE or QVERIFY only returns from the test
    // function. Without it the next test would start with this one's translators, setting and
    // arguments.
    void cleanup()
    {
        // This only uninstalls the translators; removing one that was not installed does no harm.
        for (QTranslator* t : {&m_qtBase, &m_qt, &m_base, &m_locale}) QApplication::removeTranslator(t);
        QSettings().remove("language");
        SetTestCommandLine({});
    }

    void commandLineBeatsStoredLanguage()
    {
        setLanguage("en", {"-lang=zh_CN"});
        QCOMPARE(languageTerritory(), QString("zh_CN"));
        QVERIFY(!m_locale.isEmpty());
        QCOMPARE(overview(), QString::fromUtf8("  概况(&O)"));
        QCOMPARE(QApplication::translate("PelorinGUI", "Up to date"), QString::fromUtf8("已是最新"));
    }

    void storedLanguageWithoutOption()
    {
        // No -lang here, so the stored value alone decides.
        setLanguage("zh_TW", {});
        QCOMPARE(languageTerritory(), QString("zh_TW"));
        QCOMPARE(overview(), QString::fromUtf8("  總覽(&O)"));
    }

    void languageWithoutTerritory()
    {
        // The stored zh_CN has a translation and de has none: the option must still win, with no
        // fall back to the stored language.
        setLanguage("zh_CN", {"-lang=de"});
        QCOMPARE(languageTerritory(), QString("de"));
        // No "_": the base translators get no name and load nothing; we ship no German.
        QVERIFY(m_qtBase.isEmpty());
        QVERIFY(m_base.isEmpty());
        QVERIFY(m_locale.isEmpty());
        QCOMPARE(overview(), QString("  &Overview"));
    }

    void reloadDropsTheEarlierLanguage()
    {
        // Chinese is loaded and checked first, so that there is something to drop. Were its
        // translator still installed after the second load, the lookup would go on returning the
        // Chinese text.
        setLanguage("", {"-lang=zh_CN"});
        QCOMPARE(overview(), QString::fromUtf8("  概况(&O)"));
        setLanguage("", {"-lang=fr_FR"});
        QCOMPARE(overview(), QString("  &Overview"));
    }

    // The toolkit's own buttons follow the window's language, from the toolkit's translations; a
    // box given the program's captions reads the same.
    void standardButtonsInTheWindowsLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("toolkitOk");
        QTest::addColumn<QStringList>("captions");
        // The English row is why the toolkit's text has a column of its own: the toolkit writes
        // "OK" where the program's caption is "Ok".
        QTest::newRow("en") << "en_US" << "OK" << QStringList{"Ok", "Cancel", "Close"};
        QTest::newRow("zh_CN") << "zh_CN" << QString::fromUtf8("确定")
                               << QStringList{QString::fromUtf8("确定"), QString::fromUtf8("取消"), QString::fromUtf8("关闭")};
        QTest::newRow("zh_TW") << "zh_TW" << QString::fromUtf8("確定")
                               << QStringList{QString::fromUtf8("確定"), QString::fromUtf8("取消"), QString::fromUtf8("關閉")};
    }

    void standardButtonsInTheWindowsLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, toolkitOk);
        QFETCH(QStringList, captions);
        // Loaded before any box is built, so that the buttons are created with the translators
        // already installed.
        setLanguage("", {"-lang=" + lang.toStdString()});
        // This box never goes through captionStandardButtons(), so its button shows what the
        // toolkit itself supplies.
        QMessageBox toolkit(QMessageBox::Warning, "title", "text", QMessageBox::Ok);
        QCOMPARE(toolkit.button(QMessageBox::Ok)->text(), toolkitOk);

        QMessageBox box(QMessageBox::Warning, "title", "text", QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Close);
        GUIUtil::captionStandardButtons(box);
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
        GUIUtil::captionStandardButtons(buttons);
        QStringList inBox, inButtons;
        // Buttons are asked for by role in the order of the captions column, so the platform's own
        // button layout does not matter.
        for (const auto which : {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Close}) {
            inBox << box.button(which)->text();
            // The cast works because Ok, Cancel and Close have the same values in the QMessageBox
            // and QDialogButtonBox enums.
            inButtons << buttons.button(QDialogButtonBox::StandardButton(which))->text();
        }
        QCOMPARE(inBox, captions);
        QCOMPARE(inButtons, captions);
    }

    // The copy entries of the coin control summary come from a table of texts: each is shown in
    // the chosen language, as the summary labels themselves are.
    void coinControlCopyMenusTranslated()
    {
        const std::unique_ptr<PlatformStyle> style(PlatformStyle::forPlatform("other"));
        // The coin control dialog and the send page each put the seven copy entries on their labels.
        const auto englishCopyEntries = [](QWidget& dialog, QStringList& english) {
            int entries = 0;
            for (const char* name : {"labelCoinControlQuantity", "labelCoinControlAmount", "labelCoinControlFee",
                                     "labelCoinControlAfterFee", "labelCoinControlBytes",
                                     "labelCoinControlLowOutput", "labelCoinControlChange"}) {
                const QList<QAction*> actions = Find<QLabel>(dialog, name)->actions();
                // A label without exactly one action is left out of the count, so the total falls
                // short of 7 and the caller's comparison fails.
                if (actions.size() != 1) continue;
                ++entries;
                const QString text = actions.front()->text();
                // Two Latin letters in a row mean the text is still English. A single one is let
                // through, as in an accelerator written "(&C)".
                if (text.contains(QRegularExpression("[A-Za-z]{2}")))
                    english << QString("%1 %2: %3").arg(dialog.metaObject()->className(), name, text);
            }
            return entries;
        };
        for (const char* lang : {"zh_CN", "zh_TW"}) {
            setLanguage("", {std::string("-lang=") + lang});
            // Gathers the leftovers of both dialogs, so one failure message names every
            // untranslated entry for this language.
            QStringList english;
            CoinControlDialog coinControl(style.get());
            QCOMPARE(englishCopyEntries(coinControl, english), 7);
            SendCoinsDialog send(style.get());
            QCOMPARE(englishCopyEntries(send, english), 7);
            QVERIFY2(english.isEmpty(), qPrintable(QString(lang) + "\n" + english.join('\n')));
        }
    }

    // The shared helpers' texts (durations, ping times, the services list) reach the translations.
    void sharedHelperTextsTranslated()
    {
        struct Case {
            const char* lang;
            QString duration, offset, ping, services;
        };
        for (const Case& c : {Case{"zh_CN", "1 天 1 小时 1 分 1 秒", "30 秒", "不适用", "无"},
                              Case{"zh_TW", "1 天 1 小時 1 分 1 秒", "30 秒", "不適用", "無"}}) {
            setLanguage("", {std::string("-lang=") + c.lang});
            // 90061 = 86400 + 3600 + 60 + 1 seconds, so each of the four units appears exactly
            // once.
            QCOMPARE(GUIUtil::durationText(90061), c.duration);
            QCOMPARE(GUIUtil::niceTimeOffsetText(30), c.offset);
            // Zero is the edge case of both this call and the next: no ping time to show, and no
            // service bit set. Each must give a translated word, not a number or an empty text.
            QCOMPARE(GUIUtil::pingTimeText(0), c.ping);
            QCOMPARE(GUIUtil::servicesText(0), c.services);
        }
    }

    void nodeTextsThroughTheHook()
    {
        setLanguage("", {"-lang=zh_CN"});
        // Chinese is already loaded, yet the text stays English: node texts are translated only
        // once the hook is connected.
        QCOMPARE(TranslateText("Loading banlist..."), std::string("Loading banlist..."));
        connectCoreTranslation();
        QCOMPARE(TranslateText("Loading banlist..."), std::string("正在加载禁止列表..."));
        QCOMPARE(TranslateText("No such text"), std::string("No such text"));
        // The node's context only: a window text stays as it is.
        QCOMPARE(TranslateText("  &Overview"), std::string("  &Overview"));
        // The hook is global and cleanup() does not touch it, so it is disconnected here; the
        // comparison after it shows that English is back.
        g_translationHook.disconnect(&translateCoreText);
        QCOMPARE(TranslateText("Loading banlist..."), std::string("Loading banlist..."));
    }

    // A restore's refusal of its -hdseed or -mnemonic ends in the start's box: the reason is in the
    // window's language, as the frame around it is (the node without the window keeps English).
    void restoreReasonsTranslated()
    {
        // Each row fills either the seed or the phrase. "00ff" is hex but only 2 bytes long; the
        // other seed has the 32 characters of 16 bytes but ends in "g", which is no hex digit.
        const struct {
            const char* lang;
            const char *seed, *phrase;
            std::string english, shown;
        } cases[] = {
            {"zh_CN", "00ff", "", "-hdseed must be 16 to 64 bytes of hex", "-hdseed 必须是 16 到 64 字节的十六进制数"},
            {"zh_TW", "0123456789abcdef0123456789abcdeg", "", "-hdseed must be 16 to 64 bytes of hex",
             "-hdseed 必須是 16 到 64 位元組的十六進位數"},
            {"zh_CN", "", "vesk zell", "-mnemonic is not a valid phrase (a word not in the list, a wrong number of words or a wrong checksum)",
             "-mnemonic 不是有效的助记词（有不在词表中的单词、单词数量错误或校验和错误）"},
            {"zh_TW", "", "vesk zell", "-mnemonic is not a valid phrase (a word not in the list, a wrong number of words or a wrong checksum)",
             "-mnemonic 不是有效的助記詞（有不在詞表中的單字、單字數量錯誤或校驗和錯誤）"},
        };
        for (const auto& c : cases) {
            // Every call tries a new wallet, so the two refusals of a row do not affect each
            // other. "accepted" stands for an unexpected success and matches neither expected
            // text.
            const auto refusal = [&c] {
                CWallet wallet;
                std::string error;
                if (wallet.GenerateNewHDChain(SecureString(c.seed), SecureString(c.phrase), SecureString(), error)) return std::string("accepted");
                return error;
            };
            setLanguage("", {std::string("-lang=") + c.lang});
            // Must come before the hook is connected: with the window's language loaded but no
            // hook, the reason is still English.
            QCOMPARE(refusal(), c.english);
            connectCoreTranslation();
            // Disconnects at the end of each row, also when the comparison below returns early, so
            // the next row's English check starts without the hook.
            auto off = qScopeGuard([] { g_translationHook.disconnect(&translateCoreText); });
            QCOMPARE(refusal(), c.shown);
        }
    }

    // The mixing client's status lines come through the node's hook; the overview joins the
    // state and the keys left with the language's own comma.
    void mixingStatusTextsTranslated()
    {
        // These are lookup keys, passed with their placeholders unfilled. They must match the
        // source texts character for character, spaces included.
        const char* const texts[] = {"Quelmix is idle.",
                                     "Submitted to masternode, waiting in queue %s",
                                     "Quelmix request complete:",
                                     "Your transaction was accepted into the pool!",
                                     "Submitted following entries to masternode: %u / %d",
                                     "Submitted to masternode, waiting for more entries ( %u / %d ) %s",
                                     "Found enough users, signing ...",
                                     "Found enough users, signing ( waiting %s )",
                                     "Quelmix request incomplete:",
                                     "Will retry...",
                                     "Unknown state: id = %u",
                                     "The pool refused the mixing transaction (%s), waiting for the next block."};
        for (const char* lang : {"zh_CN", "zh_TW"}) {
            setLanguage("", {std::string("-lang=") + lang});
            connectCoreTranslation();
            QStringList untranslated;
            for (const char* text : texts) {
                // An unchanged result counts as untranslated, so a translation identical to its
                // English source would be reported as well.
                if (TranslateText(text) == text) untranslated << text;
            }
            // Disconnected before the check, because a failing QVERIFY2 leaves the function at
            // once.
            g_translationHook.disconnect(&translateCoreText);
            QVERIFY2(untranslated.isEmpty(), qPrintable(QString(lang) + ": " + untranslated.join(" | ")));
            QCOMPARE(QCoreApplication::translate("OverviewPage", "%1, %2", "a state and the keys left"),
                     QString::fromUtf8("%1\xef\xbc\x8c%2"));
        }
    }

    void messagesInTheDebugLog()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The log is closed first so that OpenLogFile() below opens a new one in the temporary
        // directory.
        CloseLogFile();
        g_debugLogging = false;
        IsLogCategoryEnabled("qt"); // drops this thread's categories from earlier options
        SetTestCommandLine({"-datadir=" + dir.path().toStdString(), "-debug=qt"});
        // Forgets the directory worked out earlier, so that the -datadir just set takes effect.
        ResetDataDirectoryCache();
        // On the main chain debug.log lies directly in the data directory, which is where the test
        // reads it below.
        SelectBaseChain(g_chainNameMain);
        const bool timestamps = g_logTimestamps, toFile = g_logToFile;
        g_logTimestamps = false;
        g_logToFile = true;
        QVERIFY(OpenLogFile());

        DebugMessagesOn debugOn;
        const QtMessageHandler before = installQtMessageHandler();
        connectInitMessageLog();
        // A warning is logged even with g_debugLogging off. The two qDebug() calls differ only in
        // that flag, which decides whether they reach the file.
        qWarning("x");
        qDebug("hidden");
        g_debugLogging = true;
        qDebug("shown");
        g_debugLogging = false;
        g_clientNotifier.ShowInitMessage("Done loading");
        g_clientNotifier.ShowInitMessage.disconnect(&logInitMessage);
        // Puts the earlier handler back before the log is closed and the saved settings return.
        qInstallMessageHandler(before);

        CloseLogFile();
        g_logTimestamps = timestamps;
        g_logToFile = toFile;
        QFile log(dir.filePath("debug.log"));
        QVERIFY(log.open(QFile::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        // Done before the text checks, which may return early: the temporary directory is deleted
        // on leaving, and its path must not stay cached.
        ResetDataDirectoryCache();
        QVERIFY2(text.contains("GUI: x\n"), qPrintable(text));
        QVERIFY(!text.contains("hidden"));
        QVERIFY(text.contains("GUI: shown\n"));
        QVERIFY(text.contains("init message: Done loading\n"));
    }
};

VESK_QT_TEST(TranslationTests)

#include "translations_tests.moc"
