/*
 * Builds the table that describes calls across the Java bridge: how to make a call, which Java
 * method and JNI signature it should reach, what the Java double should record and what should
 * come back. Results of every type are turned into text, so one string comparison can serve all
 * rows. Small builders fill in the common shapes, and the rest of the rows spell out their values.
 * Building the table calls nothing on the bridge, because a row only stores a function to run
 * later. The table is made on first use and shared from then on.
 */
#include "tests/bridge/bridge_call_table.h"

#include <sstream>

#include "bridge/vorn_friends.h"

namespace vorn::test {

namespace {

// Stands for "no result" in the result and fallback columns. Text results are put in quotes, so a
// getter that returned a dash would show as "-" with its quotes and could not be mistaken for a
// call that returns nothing.
const char* kNone = "-";
// The JNI type descriptor for a Java string. The leading L and the closing semicolon belong to it;
// Text() puts "()" in front to get the signature of a getter without arguments.
const char* kText = "Ljava/lang/String;";

// Puts quotes around a text without escaping anything inside it. An empty string becomes a visible
// pair of quotes, which keeps it apart from kNone and from the empty recorded text of rows that
// never reach Java.
std::string Quote(const std::string& s) { return "\"" + s + "\""; }
// Spells a bool as the words used in the expected columns; a stream would print 1 or 0 by default
// and match none of them.
std::string Flag(bool b) { return b ? "true" : "false"; }

// Makes the double give this answer instead of its usual one. It is always passed as text, also
// for methods that return a boolean: the rows "without a fix" and "answered false" use
// Says("false") and expect a result that starts with false.
Answer Says(const std::string& text) { return {Answer::kText, text}; }
// Makes the double answer with a Java null, which is a different case from an empty string. The
// rows that use it expect the C++ side to turn null into an empty std::string, shown as two
// quotes, so result and fallback are the same there.
const Answer kSaysNull{Answer::kNull, {}};

// A getter of a text: the double answers "from METHOD".
BridgeCall Text(const char* function, std::string (*f)(), const char* method) {
    // Everything but the call itself follows from the two names. For VornGetSimCountry and
    // "getSimCountry" the row shows "VornGetSimCountry()", expects the signature
    // "()Ljava/lang/String;" and the record "getSimCountry()", and wants "from getSimCountry" back
    // in quotes, or two bare quotes as the fallback. The answer is left at its default, which is
    // what makes the double reply with the method's name. The lambda captures the function pointer
    // by value because the parameter is gone by the time the row runs.
    return {std::string(function) + "()",         method,   std::string("()") + kText,
            [f] { return Quote(f()); },           {},       std::string(method) + "()",
            Quote(std::string("from ") + method), Quote("")};
}

// No arguments, no result.
BridgeCall Action(const char* function, void (*f)(), const char* method) {
    // The Java name is given separately because it can't always be derived from the C++ one,
    // although here it mostly drops the prefix and lowers the first letter. Result and fallback
    // are both kNone, so for these rows only the recorded text can tell whether Java was reached.
    return {std::string(function) + "()",
            method,
            "()V",
            [f] {
                // Nothing comes back from this call, so reaching the return below only shows that
                // it finished.
                f();
                return std::string(kNone);
            },
            {},
            std::string(method) + "()",
            kNone,
            kNone};
}

// A function with arguments: `call` shows them, `run` makes the call.
BridgeCall With(const char* call, const char* method, const char* signature, std::function<std::string()> run,
                const char* recorded, const char* result, const char* fallback, Answer answer = {}) {
    // The parameters are not in field order: answer comes last so that it can have a default, but
    // it is stored fifth, between the function and the recorded text. The initialiser is
    // positional, so a new field in BridgeCall must be added here and in Text() and Action() at
    // the same place. Neighbouring columns are all plain strings, and swapping result and fallback
    // would still compile. With the default answer the rows expect true from boolean methods and
    // "from METHOD" from text methods.
    return {call, method, signature, std::move(run), std::move(answer), recorded, result, fallback};
}

// Folds the return value and both output arguments into one text, so that a single comparison also
// covers the doubles. It has the same form as the lambdas in the table and is passed to With() by
// name, for the row with a fix and the one without.
std::string Location() {
    double a = 7, b = 8;  // left alone unless Java has a fix
    // Both variables are handed over to be written to. The start values 7 and 8 differ from the
    // fix of 1.5 and -2.25, so an untouched pair can be told from a delivered one.
    bool ok = VornGetLocation(a, b);
    std::ostringstream s;
    // Default stream formatting drops trailing zeros, so a fix gives "true (1.5, -2.25)" and no
    // fix gives "false (7, 8)". Coordinates with more than six significant digits would be rounded
    // here, so expected values should stay short.
    s << Flag(ok) << " (" << a << ", " << b << ")";
    return s.str();
}

// Wraps an expression in a lambda so that it runs when the row is run and not while the table is
// built. The lambda captures nothing, so the expression may use only literals and names from
// namespace scope. Commas inside the call's own parentheses are fine, but a comma outside them
// would split the macro argument. The three macros are undefined again after the table.
#define VOID_CALL(expr)            \
    [] {                           \
        expr;                      \
        return std::string(kNone); \
    }
// For calls that return a bool. The result must read exactly "true" or "false", the words the rows
// use in their result and fallback columns.
#define BOOL_CALL(expr) [] { return Flag(expr); }
// For calls that return text. The expected columns therefore need the quotes as part of the
// string: an empty answer is written as two escaped quotes, not as an empty literal.
#define TEXT_CALL(expr) [] { return Quote(expr); }

// Signatures of methods that take only strings and return nothing; the digit is the number of
// strings. JNI looks a method up by name and exact signature, so a method that returns a boolean,
// such as sendMMS with its four strings, can't use kS4 and writes its own signature ending in Z.
const char* kS1 = "(Ljava/lang/String;)V";
const char* kS2 = "(Ljava/lang/String;Ljava/lang/String;)V";
const char* kS3 = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";
const char* kS4 = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";
// Used by the rows with five strings, which pass "1" to "5" so that a swapped or dropped argument
// shows in the recorded text.
const char* kS5 = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";

// Rows run from plain getters and actions to calls with arguments, then calls without a Java
// method of their own. Java names are matched as spelled, so getExternalStroagePath and
// googlePlayServicesIsSingedIn must stay that way. Fractions such as 90.5 and 127.25 are exact in
// binary and print in full. In UTF-8 literals a hex escape swallows any hex digits after it, so a
// space or quote has to follow. VornOpenAppStore expects only its second argument to reach
// startWebPage. Rows with an empty method expect no recorded call, and VornCanMakePayment is true
// either way.
std::vector<BridgeCall> MakeTable() {
    return {
        Text("VornGetPackageName", &VornGetPackageName, "getPackageName"),
        Text("VornGetEmailAddress", &VornGetEmailAddress, "getEmailAddress"),
        Text("VornGetOSVersion", &VornGetOSVersion, "getOSVersion"),
        Text("VornGetDeviceModel", &VornGetDeviceModel, "getDeviceModel"),
        Text("VornGetCurrentAppVersion", &VornGetCurrentAppVersion, "getCurrentAppVersion"),
        Text("VornGetDeviceId", &VornGetDeviceId, "getDeviceId"),
        Text("VornGetPhoneNumber", &VornGetPhoneNumber, "getPhoneNumber"),
        Text("VornGetSimCountry", &VornGetSimCountry, "getSimCountry"),
        Text("VornGetNetworkOperatorName", &VornGetNetworkOperatorName, "getNetworkOperatorName"),
        Text("VornGetNetworkOperator", &VornGetNetworkOperator, "getNetworkOperator"),
        Text("VornGetSimOperatorName", &VornGetSimOperatorName, "getSimOperatorName"),
        Text("VornGetSimOperator", &VornGetSimOperator, "getSimOperator"),
        Text("VornGetContactList", &VornGetContactList, "getContactList"),
        Text("VornGetUpdateURL", &VornGetUpdateURL, "getUpdateURL"),
        Text("VornGetExternalStoragePath", &VornGetExternalStoragePath, "getExternalStroagePath"),
        Text("VornGetLaunchInfo", &VornGetLaunchInfo, "getLaunchInfo"),
        With("VornGetDeviceId() answered with null", "getDeviceId", "()Ljava/lang/String;",
             TEXT_CALL(VornGetDeviceId()), "getDeviceId()", "\"\"", "\"\"", kSaysNull),
        With("VornGetOSVersion() answered with Hangul and an emoji", "getOSVersion", "()Ljava/lang/String;",
             TEXT_CALL(VornGetOSVersion()), "getOSVersion()", "\"\xed\x95\x9c \xf0\x9f\x98\x80\"", "\"\"",
             Says("\xed\x95\x9c \xf0\x9f\x98\x80")),

        Action("VornLoadLineServiceProperties", &VornLoadLineServiceProperties, "loadLineServiceProperties"),
        Action("VornRemoveAllLocalNoti", &VornRemoveAllLocalNoti, "removeAllLocalNoti"),
        Action("VornCheckKakaoToken", &VornCheckKakaoToken, "checkKakaoToken"),
        Action("VornLogoutKakao", &VornLogoutKakao, "logoutKakao"),
        Action("VornGetKakaoUserData", &VornGetKakaoUserData, "getKakaoUserData"),
        Action("VornGetKakaoFriendsData", &VornGetKakaoFriendsData, "getKakaoFriendsData"),
        Action("VornUnregisterKakao", &VornUnregisterKakao, "unregisterKakao"),
        Action("VornResumeHSP", &VornResumeHSP, "resumeHSP"),
        Action("VornLoginLine", &VornLoginLine, "loginLine"),
        Action("VornGetLineUserData", &VornGetLineUserData, "getLineUserData"),
        Action("VornGetLineFriendsData", &VornGetLineFriendsData, "getLineFriendsData"),
        Action("VornMigrateGuestToLine", &VornMigrateGuestToLine, "migrateGuestToLine"),
        Action("VornLogin360", &VornLogin360, "login360"),
        Action("VornLogout360", &VornLogout360, "logout360"),
        Action("VornGet360Friend", &VornGet360Friend, "get360Friend"),
        Action("VornGet360InvitableList", &VornGet360InvitableList, "get360InvitableList"),
        Action("VornAdd360Friend", &VornAdd360Friend, "add360Friend"),
        Action("VornRemoveLaunchInfo", &VornRemoveLaunchInfo, "removeLaunchInfo"),
        Action("VornProceedDelayedPurchases", &VornProceedDelayedPurchases, "proceedDelayedPurchases"),
        Action("VornBeginBackgroundTask", &VornBeginBackgroundTask, "beginBackgroundTask"),
        Action("VornGetNaverLocalStoredPurchases", &VornGetNaverLocalStoredPurchases, "getNaverLocalStoredPurchases"),
        Action("VornAutoLoginVorn", &VornAutoLoginVorn, "autoLoginVorn"),
        Action("VornLoginVornGuest", &VornLoginVornGuest, "loginVornGuest"),
        Action("VornLoginVornFacebook", &VornLoginVornFacebook, "loginVornFacebook"),
        Action("VornAuthorizeVornFacebook", &VornAuthorizeVornFacebook, "authorizeVornFacebook"),
        Action("VornLogoutVorn", &VornLogoutVorn, "logoutVorn"),
        Action("VornRemoveGuestInfoPermanently", &VornRemoveGuestInfoPermanently, "removeGuestInfoPermanently"),
        Action("VornGetVornTerms", &VornGetVornTerms, "getVornTerms"),
        Action("VornGetVornFacebookFriends", &VornGetVornFacebookFriends, "getVornFacebookFriends"),
        Action("VornGooglePlayServicesBeginUserInitiatedSignIn", &VornGooglePlayServicesBeginUserInitiatedSignIn,
               "googlePlayServicesBeginUserInitiatedSignIn"),
        Action("VornGooglePlayServicesSetup", &VornGooglePlayServicesSetup, "googlePlayServicesSetup"),
        Action("VornGooglePlayServicesDisplayAchievements", &VornGooglePlayServicesDisplayAchievements,
               "googlePlayServicesDisplayAchievements"),
        Action("VornGooglePlayServicesSignOut", &VornGooglePlayServicesSignOut, "googlePlayServicesSignOut"),
        Action("VornGetVornGameFriends", &VornGetVornGameFriends, "getVornGameFriends"),
        Action("VornGetVornFacebookInvitableFriends", &VornGetVornFacebookInvitableFriends,
               "getVornFacebookInvitableFriends"),
        Action("VornSwitchingVornFacebookAccount", &VornSwitchingVornFacebookAccount, "switchingVornFacebookAccount"),
        Action("VornGooglePlayServicesDisplayQuests", &VornGooglePlayServicesDisplayQuests,
               "googlePlayServicesDisplayQuests"),

        With("VornPubLocalNoti(\"soon\", 90.5)", "pubLocalNoti", "(Ljava/lang/String;D)V",
             VOID_CALL(VornPubLocalNoti("soon", 90.5)), "pubLocalNoti(\"soon\", 90.5)", kNone, kNone),
        With("VornSelectPhoto(256, -1)", "selectPhoto", "(II)V", VOID_CALL(VornSelectPhoto(256, -1)),
             "selectPhoto(256, -1)", kNone, kNone),
        With("VornTakePhoto(640, 480)", "takePhoto", "(II)V", VOID_CALL(VornTakePhoto(640, 480)), "takePhoto(640, 480)",
             kNone, kNone),
        With("VornGetLocation(a, b) with a fix", "getLocation", "([D)Z", Location, "getLocation(double[2])",
             "true (1.5, -2.25)", "false (7, 8)"),
        With("VornGetLocation(a, b) without a fix", "getLocation", "([D)Z", Location, "getLocation(double[2])",
             "false (7, 8)", "false (7, 8)", Says("false")),
        With("VornRevGeoCoding(3, 37.5, 127.25)", "revGeoCoding", "(IDD)V",
             VOID_CALL(VornRevGeoCoding(3, 37.5, 127.25)), "revGeoCoding(3, 37.5, 127.25)", kNone, kNone),
        With("VornStartWebPage(\"http://example.com/?a=1\")", "startWebPage", kS1,
             VOID_CALL(VornStartWebPage("http://example.com/?a=1")), "startWebPage(\"http://example.com/?a=1\")", kNone,
             kNone),
        With("VornStartWebPage(null)", "startWebPage", kS1, VOID_CALL(VornStartWebPage(nullptr)), "startWebPage(null)",
             kNone, kNone),
        With("VornIsApplicationInstalled(\"com.kakao.talk\")", "isApplicationInstalled", "(Ljava/lang/String;)Z",
             BOOL_CALL(VornIsApplicationInstalled("com.kakao.talk")), "isApplicationInstalled(\"com.kakao.talk\")",
             "true", "false"),
        With("VornLaunchAnotherApplication(\"jp.naver.line\")", "launchAnotherApplication", kS1,
             VOID_CALL(VornLaunchAnotherApplication("jp.naver.line")), "launchAnotherApplication(\"jp.naver.line\")",
             kNone, kNone),
        With("VornSetAppId(\"app-7\")", "setAppId", kS1, VOID_CALL(VornSetAppId("app-7")), "setAppId(\"app-7\")", kNone,
             kNone),
        With("VornPurchaseItem(\"gem.100\", \"payload\")", "purchaseItem", kS2,
             VOID_CALL(VornPurchaseItem("gem.100", "payload")), "purchaseItem(\"gem.100\", \"payload\")", kNone, kNone),
        With("VornPurchaseItem(null, \"b\")", "purchaseItem", kS2, VOID_CALL(VornPurchaseItem(nullptr, "b")),
             "purchaseItem(null, null)", kNone, kNone),
        With("VornPurchaseItem(\"gem.100\", null)", "purchaseItem", kS2,
             VOID_CALL(VornPurchaseItem("gem.100", nullptr)), "purchaseItem(\"gem.100\", null)", kNone, kNone),
        With("VornPurchaseConfirm(\"receipt\")", "purchaseConfirm", kS1, VOID_CALL(VornPurchaseConfirm("receipt")),
             "purchaseConfirm(\"receipt\")", kNone, kNone),
        With("VornGetSMSAvailability()", "getSMSAvailability", "()Z", BOOL_CALL(VornGetSMSAvailability()),
             "getSMSAvailability()", "true", "false"),
        With("VornSendSMS(\"010-1234\", \"hi \xed\x95\x9c \xf0\x9f\x98\x80\")", "sendSMS", kS2,
             VOID_CALL(VornSendSMS("010-1234", "hi \xed\x95\x9c \xf0\x9f\x98\x80")),
             "sendSMS(\"010-1234\", \"hi \xed\x95\x9c \xf0\x9f\x98\x80\")", kNone, kNone),
        With("VornSendMMS(\"to\", \"subject\", \"text\", \"/img.png\")", "sendMMS",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z",
             BOOL_CALL(VornSendMMS("to", "subject", "text", "/img.png")),
             "sendMMS(\"to\", \"subject\", \"text\", \"/img.png\")", "true", "false"),
        With("VornSendMMS(\"to\", null, \"text\", null) answered false", "sendMMS",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z",
             BOOL_CALL(VornSendMMS("to", nullptr, "text", nullptr)), "sendMMS(\"to\", null, \"text\", null)", "false",
             "false", Says("false")),
        With("VornSendKakaoLink(\"a\", \"b\", \"c\")", "sendKakaoLink",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z", BOOL_CALL(VornSendKakaoLink("a", "b", "c")),
             "sendKakaoLink(\"a\", \"b\", \"c\")", "true", "false"),
        With("VornSendKakaoInvite(\"a\", null, \"c\", null)", "sendKakaoInvite", kS4,
             VOID_CALL(VornSendKakaoInvite("a", nullptr, "c", nullptr)), "sendKakaoInvite(\"a\", null, \"c\", null)",
             kNone, kNone),
        With("VornSendKakaoPayment(\"item\", \"KRW\", 2.5f)", "sendKakaoPayment",
             "(Ljava/lang/String;Ljava/lang/String;F)V", VOID_CALL(VornSendKakaoPayment("item", "KRW", 2.5f)),
             "sendKakaoPayment(\"item\", \"KRW\", 2.5)", kNone, kNone),
        With("VornLoginKakao(\"a\", \"b\")", "loginKakao", kS2, VOID_CALL(VornLoginKakao("a", "b")),
             "loginKakao(\"a\", \"b\")", kNone, kNone),
        With("VornPostKakaoStory(\"a\", \"b\", \"c\")", "postKakaoStory", kS3,
             VOID_CALL(VornPostKakaoStory("a", "b", "c")), "postKakaoStory(\"a\", \"b\", \"c\")", kNone, kNone),
        With("VornSendLineMsg(\"m\")", "sendLineMsg", kS1, VOID_CALL(VornSendLineMsg("m")), "sendLineMsg(\"m\")", kNone,
             kNone),
        With("VornRegisterTimeline(\"t\")", "registerTimeline", kS1, VOID_CALL(VornRegisterTimeline("t")),
             "registerTimeline(\"t\")", kNone, kNone),
        With("VornLineWebView(\"u\")", "lineWebView", kS1, VOID_CALL(VornLineWebView("u")), "lineWebView(\"u\")", kNone,
             kNone),
        With("VornHspLog(\"tag\", \"text\")", "hspLog", kS2, VOID_CALL(VornHspLog("tag", "text")),
             "hspLog(\"tag\", \"text\")", kNone, kNone),
        With("VornSet360AccessToken(\"t\")", "set360AccessToken", kS1, VOID_CALL(VornSet360AccessToken("t")),
             "set360AccessToken(\"t\")", kNone, kNone),
        With("VornSet360RefreshToken(\"r\")", "set360RefreshToken", kS1, VOID_CALL(VornSet360RefreshToken("r")),
             "set360RefreshToken(\"r\")", kNone, kNone),
        With("VornSetUID(\"u\")", "setUID", kS1, VOID_CALL(VornSetUID("u")), "setUID(\"u\")", kNone, kNone),
        With("VornSet360UserName(\"n\")", "set360UserName", kS1, VOID_CALL(VornSet360UserName("n")),
             "set360UserName(\"n\")", kNone, kNone),
        With("VornPurChaseItemFor360(500, \"b\", \"c\", \"d\")", "purchaseItemFor360",
             "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
             VOID_CALL(VornPurChaseItemFor360(500, "b", "c", "d")), "purchaseItemFor360(500, \"b\", \"c\", \"d\")",
             kNone, kNone),
        With("VornInvite360Friend(\"a\", \"b\", \"c\")", "invite360Friend", kS3,
             VOID_CALL(VornInvite360Friend("a", "b", "c")), "invite360Friend(\"a\", \"b\", \"c\")", kNone, kNone),
        With("VornMissionSticker(\"m\")", "missionSticker", kS1, VOID_CALL(VornMissionSticker("m")),
             "missionSticker(\"m\")", kNone, kNone),
        With("VornOpenStickerShop(\"s\")", "openStickerShop", kS1, VOID_CALL(VornOpenStickerShop("s")),
             "openStickerShop(\"s\")", kNone, kNone),
        With("VornReportNeloLog(\"1\", \"2\", \"3\", \"4\", \"5\")", "reportNeloLog", kS5,
             VOID_CALL(VornReportNeloLog("1", "2", "3", "4", "5")), "reportNeloLog(\"1\", \"2\", \"3\", \"4\", \"5\")",
             kNone, kNone),
        With("VornSetPushConnectionInfo(\"a\", \"b\", \"c\")", "setPushConnectionInfo", kS3,
             VOID_CALL(VornSetPushConnectionInfo("a", "b", "c")), "setPushConnectionInfo(\"a\", \"b\", \"c\")", kNone,
             kNone),
        With("VornCheckNicknameValidity(\"nick\")", "checkNicknameValidity", "(Ljava/lang/String;)Ljava/lang/String;",
             TEXT_CALL(VornCheckNicknameValidity("nick")), "checkNicknameValidity(\"nick\")",
             "\"from checkNicknameValidity\"", "\"\""),
        With("VornCheckNicknameValidity(\"nick\") answered with null", "checkNicknameValidity",
             "(Ljava/lang/String;)Ljava/lang/String;", TEXT_CALL(VornCheckNicknameValidity("nick")),
             "checkNicknameValidity(\"nick\")", "\"\"", "\"\"", kSaysNull),
        With("VornSendEmail(\"to\", \"subject\", \"body\")", "sendEmail", kS3,
             VOID_CALL(VornSendEmail("to", "subject", "body")), "sendEmail(\"to\", \"subject\", \"body\")", kNone,
             kNone),
        With("VornGetProductList(\"gem.100,gem.500\")", "requestProductList", kS1,
             VOID_CALL(VornGetProductList("gem.100,gem.500")), "requestProductList(\"gem.100,gem.500\")", kNone, kNone),
        With("VornAddImageToAlbum(\"/shot.png\")", "addImageToAlbum", "(Ljava/lang/String;)Z",
             BOOL_CALL(VornAddImageToAlbum("/shot.png")), "addImageToAlbum(\"/shot.png\")", "true", "false"),
        With("VornEndBackgroundTask(true)", "endBackgroundTask", "(Z)V", VOID_CALL(VornEndBackgroundTask(true)),
             "endBackgroundTask(true)", kNone, kNone),
        With("VornPurchaseNaverItem(\"p\", 1200, \"q\")", "purchaseNaverItem",
             "(Ljava/lang/String;ILjava/lang/String;)V", VOID_CALL(VornPurchaseNaverItem("p", 1200, "q")),
             "purchaseNaverItem(\"p\", 1200, \"q\")", kNone, kNone),
        With("VornGetNaverProductList(\"p\")", "getNaverProductList", kS1, VOID_CALL(VornGetNaverProductList("p")),
             "getNaverProductList(\"p\")", kNone, kNone),
        With("VornRemoveNaverLocalStoredPurchase(\"p\")", "removeNaverLocalStoredPurchase", kS1,
             VOID_CALL(VornRemoveNaverLocalStoredPurchase("p")), "removeNaverLocalStoredPurchase(\"p\")", kNone, kNone),
        With("VornLoginVorn(\"mail\", \"secret\")", "loginVorn", kS2, VOID_CALL(VornLoginVorn("mail", "secret")),
             "loginVorn(\"mail\", \"secret\")", kNone, kNone),
        With("VornAuthorizeVorn(\"a\", \"b\", \"c\")", "authorizeVorn", kS3,
             VOID_CALL(VornAuthorizeVorn("a", "b", "c")), "authorizeVorn(\"a\", \"b\", \"c\")", kNone, kNone),
        With("VornSignupVorn(\"a\", \"b\", \"c\")", "signupVorn", kS3, VOID_CALL(VornSignupVorn("a", "b", "c")),
             "signupVorn(\"a\", \"b\", \"c\")", kNone, kNone),
        With("VornForgotVornPassword(\"mail\")", "forgotVornPassword", kS1, VOID_CALL(VornForgotVornPassword("mail")),
             "forgotVornPassword(\"mail\")", kNone, kNone),
        With("VornOpenVornCSWebPage(\"faq\")", "openVornCSWebPage", kS1, VOID_CALL(VornOpenVornCSWebPage("faq")),
             "openVornCSWebPage(\"faq\")", kNone, kNone),
        With("VornUnregisterVorn(\"x\")", "unregisterVorn", kS1, VOID_CALL(VornUnregisterVorn("x")),
             "unregisterVorn(\"x\")", kNone, kNone),
        With("VornIsEnableVornAutoLogin()", "isEnableVornAutoLogin", "()Z", BOOL_CALL(VornIsEnableVornAutoLogin()),
             "isEnableVornAutoLogin()", "true", "false"),
        With("VornSendVornFacebookInvite(\"a\", \"b\")", "sendVornFacebookInvite", kS2,
             VOID_CALL(VornSendVornFacebookInvite("a", "b")), "sendVornFacebookInvite(\"a\", \"b\")", kNone, kNone),
        With("VornGooglePlayServicesAchievementsUnlock(\"ach\")", "googlePlayServicesAchievementsUnlock", kS1,
             VOID_CALL(VornGooglePlayServicesAchievementsUnlock("ach")),
             "googlePlayServicesAchievementsUnlock(\"ach\")", kNone, kNone),
        With("VornGooglePlayServicesIsSingedIn()", "googlePlayServicesIsSingedIn", "()Z",
             BOOL_CALL(VornGooglePlayServicesIsSingedIn()), "googlePlayServicesIsSingedIn()", "true", "false"),
        With("VornRequestVornGameFriend(42)", "requestVornGameFriend", "(I)V", VOID_CALL(VornRequestVornGameFriend(42)),
             "requestVornGameFriend(42)", kNone, kNone),
        With("VornCancelVornGameFriend(-42)", "cancelVornGameFriend", "(I)V", VOID_CALL(VornCancelVornGameFriend(-42)),
             "cancelVornGameFriend(-42)", kNone, kNone),
        With("VornPostVornFacebookFeed(\"1\", \"2\", \"3\", \"4\", \"5\")", "postVornFacebookFeed", kS5,
             VOID_CALL(VornPostVornFacebookFeed("1", "2", "3", "4", "5")),
             "postVornFacebookFeed(\"1\", \"2\", \"3\", \"4\", \"5\")", kNone, kNone),
        With("VornGooglePlayServicesProceedEvent(\"ev\", 3)", "googlePlayServicesProceedEvent",
             "(Ljava/lang/String;I)V", VOID_CALL(VornGooglePlayServicesProceedEvent("ev", 3)),
             "googlePlayServicesProceedEvent(\"ev\", 3)", kNone, kNone),

        // No Java method of their own.
        With("VornOpenAppStore(\"id123\", \"market://details?id=x\")", "startWebPage", kS1,
             VOID_CALL(VornOpenAppStore("id123", "market://details?id=x")), "startWebPage(\"market://details?id=x\")",
             kNone, kNone),
        With("VornCanMakePayment()", "", "", BOOL_CALL(VornCanMakePayment()), "", "true", "true"),
        With("VornExcludePathFromBackup(\"/p\")", "", "", VOID_CALL(VornExcludePathFromBackup("/p")), "", kNone, kNone),
        With("VornGuestLoginKakao()", "", "", VOID_CALL(VornGuestLoginKakao()), "", kNone, kNone),
        With("VornGuestLogoutKakao()", "", "", VOID_CALL(VornGuestLogoutKakao()), "", kNone, kNone),
    };
}

#undef VOID_CALL
#undef BOOL_CALL
#undef TEXT_CALL

}  // namespace

// Hands out a reference to the one table, which lives until the program ends, so callers may keep
// references or iterators to its rows. It is const because all callers share it: a test that needs
// a changed row has to copy it first.
const std::vector<BridgeCall>& BridgeCalls() {
    // Built by the first call, and C++ makes that safe when several threads arrive at once. Rows
    // copy kSaysNull, so a first call made from main onwards finds that constant already set up.
    static const std::vector<BridgeCall> table = MakeTable();
    return table;
}

}  // namespace vorn::test
