// The Java-calling bridge functions: one line each over CallJava, which derives the JNI
// signature from the C++ types. The Java method names are the peer's, typos included.
#include "bridge/vorn_friends.h"

#include "bridge/java_call.h"
#include "bridge/platform_singleton.h"

using vorn::bridge::CallJava;
using vorn::bridge::PlatformSingleton;

// clang-format off

std::string VornGetPackageName() { return CallJava<std::string>(PlatformSingleton(), "getPackageName"); }
// Like the other text getters here, this derives a Java signature without parameters and with a
// String result. The wrapper caches nothing, so each use is a fresh call into Java; callers that
// need the value often should keep it.
std::string VornGetEmailAddress() { return CallJava<std::string>(PlatformSingleton(), "getEmailAddress"); }
// VornFriendsLuaInit tests the start of this text for "Android" or "iOS" to set the script flags,
// so a changed format on the Java side would change what scripts see.
std::string VornGetOSVersion() { return CallJava<std::string>(PlatformSingleton(), "getOSVersion"); }
std::string VornGetDeviceModel() { return CallJava<std::string>(PlatformSingleton(), "getDeviceModel"); }
std::string VornGetCurrentAppVersion() { return CallJava<std::string>(PlatformSingleton(), "getCurrentAppVersion"); }
std::string VornGetDeviceId() { return CallJava<std::string>(PlatformSingleton(), "getDeviceId"); }
std::string VornGetPhoneNumber() { return CallJava<std::string>(PlatformSingleton(), "getPhoneNumber"); }
std::string VornGetSimCountry() { return CallJava<std::string>(PlatformSingleton(), "getSimCountry"); }
// The network pair and the SIM pair below are four separate Java methods. Keep each string matched
// to its wrapper: they share one signature, so a swapped name would still be found and would
// quietly return the other value.
std::string VornGetNetworkOperatorName() { return CallJava<std::string>(PlatformSingleton(), "getNetworkOperatorName"); }
std::string VornGetNetworkOperator() { return CallJava<std::string>(PlatformSingleton(), "getNetworkOperator"); }
std::string VornGetSimOperatorName() { return CallJava<std::string>(PlatformSingleton(), "getSimOperatorName"); }
std::string VornGetSimOperator() { return CallJava<std::string>(PlatformSingleton(), "getSimOperator"); }
// The text is handed on unparsed; its layout is decided by the Java side, and the caller has to
// interpret it.
std::string VornGetContactList() { return CallJava<std::string>(PlatformSingleton(), "getContactList"); }
std::string VornGetUpdateURL() { return CallJava<std::string>(PlatformSingleton(), "getUpdateURL"); }
// The misspelt Java name is deliberate. Lookup goes by exact name, so correcting it only here
// would find no method and the path would come back empty.
std::string VornGetExternalStoragePath() { return CallJava<std::string>(PlatformSingleton(), "getExternalStroagePath"); }
// This wrapper only reads. Asking Java to drop the information is a separate call,
// VornRemoveLaunchInfo.
std::string VornGetLaunchInfo() { return CallJava<std::string>(PlatformSingleton(), "getLaunchInfo"); }

// The calls in this group have the signature "()V". With no result, a missing Java method looks
// the same to the caller as a completed call, so a mistyped name shows up only as nothing
// happening.
void VornLoadLineServiceProperties() { CallJava<void>(PlatformSingleton(), "loadLineServiceProperties"); }
void VornRemoveAllLocalNoti() { CallJava<void>(PlatformSingleton(), "removeAllLocalNoti"); }
void VornCheckKakaoToken() { CallJava<void>(PlatformSingleton(), "checkKakaoToken"); }
void VornLogoutKakao() { CallJava<void>(PlatformSingleton(), "logoutKakao"); }
void VornGetKakaoUserData() { CallJava<void>(PlatformSingleton(), "getKakaoUserData"); }
void VornGetKakaoFriendsData() { CallJava<void>(PlatformSingleton(), "getKakaoFriendsData"); }
void VornUnregisterKakao() { CallJava<void>(PlatformSingleton(), "unregisterKakao"); }
void VornResumeHSP() { CallJava<void>(PlatformSingleton(), "resumeHSP"); }
void VornLoginLine() { CallJava<void>(PlatformSingleton(), "loginLine"); }
void VornGetLineUserData() { CallJava<void>(PlatformSingleton(), "getLineUserData"); }
void VornGetLineFriendsData() { CallJava<void>(PlatformSingleton(), "getLineFriendsData"); }
void VornMigrateGuestToLine() { CallJava<void>(PlatformSingleton(), "migrateGuestToLine"); }
void VornLogin360() { CallJava<void>(PlatformSingleton(), "login360"); }
void VornLogout360() { CallJava<void>(PlatformSingleton(), "logout360"); }
void VornGet360Friend() { CallJava<void>(PlatformSingleton(), "get360Friend"); }
void VornGet360InvitableList() { CallJava<void>(PlatformSingleton(), "get360InvitableList"); }
void VornAdd360Friend() { CallJava<void>(PlatformSingleton(), "add360Friend"); }
// Counterpart of VornGetLaunchInfo; read the text first if it is still needed.
void VornRemoveLaunchInfo() { CallJava<void>(PlatformSingleton(), "removeLaunchInfo"); }
void VornProceedDelayedPurchases() { CallJava<void>(PlatformSingleton(), "proceedDelayedPurchases"); }
// Takes nothing and returns no handle, so the matching VornEndBackgroundTask cannot name which
// task it ends.
void VornBeginBackgroundTask() { CallJava<void>(PlatformSingleton(), "beginBackgroundTask"); }
void VornGetNaverLocalStoredPurchases() { CallJava<void>(PlatformSingleton(), "getNaverLocalStoredPurchases"); }
void VornAutoLoginVorn() { CallJava<void>(PlatformSingleton(), "autoLoginVorn"); }
void VornLoginVornGuest() { CallJava<void>(PlatformSingleton(), "loginVornGuest"); }
void VornLoginVornFacebook() { CallJava<void>(PlatformSingleton(), "loginVornFacebook"); }
void VornAuthorizeVornFacebook() { CallJava<void>(PlatformSingleton(), "authorizeVornFacebook"); }
void VornLogoutVorn() { CallJava<void>(PlatformSingleton(), "logoutVorn"); }
void VornRemoveGuestInfoPermanently() { CallJava<void>(PlatformSingleton(), "removeGuestInfoPermanently"); }
void VornGetVornTerms() { CallJava<void>(PlatformSingleton(), "getVornTerms"); }
void VornGetVornFacebookFriends() { CallJava<void>(PlatformSingleton(), "getVornFacebookFriends"); }
// The Java name is matched letter by letter, so the long string must change together with the Java
// method. Scripts reach this wrapper too, through the table built in VornFriendsLuaInit.
void VornGooglePlayServicesBeginUserInitiatedSignIn() { CallJava<void>(PlatformSingleton(), "googlePlayServicesBeginUserInitiatedSignIn"); }
void VornGooglePlayServicesSetup() { CallJava<void>(PlatformSingleton(), "googlePlayServicesSetup"); }
void VornGooglePlayServicesDisplayAchievements() { CallJava<void>(PlatformSingleton(), "googlePlayServicesDisplayAchievements"); }
void VornGooglePlayServicesSignOut() { CallJava<void>(PlatformSingleton(), "googlePlayServicesSignOut"); }
void VornGetVornGameFriends() { CallJava<void>(PlatformSingleton(), "getVornGameFriends"); }
void VornGetVornFacebookInvitableFriends() { CallJava<void>(PlatformSingleton(), "getVornFacebookInvitableFriends"); }
void VornSwitchingVornFacebookAccount() { CallJava<void>(PlatformSingleton(), "switchingVornFacebookAccount"); }
void VornGooglePlayServicesDisplayQuests() { CallJava<void>(PlatformSingleton(), "googlePlayServicesDisplayQuests"); }

// The first template type is the result and the rest are the parameters in order. Here that gives
// "(Ljava/lang/String;D)V"; changing the double to a float would ask for F in place of D and no
// longer match the same Java method.
void VornPubLocalNoti(const char* a, double b) { CallJava<void, const char*, double>(PlatformSingleton(), "pubLocalNoti", a, b); }
// Two C++ ints become "(II)V". Both have the same type, so swapping them still compiles and still
// finds the method; this holds for VornTakePhoto as well.
void VornSelectPhoto(int a, int b) { CallJava<void, int, int>(PlatformSingleton(), "selectPhoto", a, b); }
void VornTakePhoto(int a, int b) { CallJava<void, int, int>(PlatformSingleton(), "takePhoto", a, b); }
// The signature is "(IDD)V". The types are spelled out in the template list, so a caller that
// passes an int for b still sends a Java double.
void VornRevGeoCoding(int a, double b, double c) { CallJava<void, int, double, double>(PlatformSingleton(), "revGeoCoding", a, b, c); }
// VornOpenAppStore also ends here with its second text, so a change in behaviour affects store
// links as well as ordinary pages.
void VornStartWebPage(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "startWebPage", a); }
// False covers both a "no" from Java and a call that could not be made, so it does not prove that
// the application is absent.
bool VornIsApplicationInstalled(const char* a) { return CallJava<bool, const char*>(PlatformSingleton(), "isApplicationInstalled", a); }
void VornLaunchAnotherApplication(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "launchAnotherApplication", a); }
void VornSetAppId(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "setAppId", a); }
// Its partner VornPurchaseItem is defined in bridge/vorn_friends.cpp instead, because it adjusts
// its second argument before the call.
void VornPurchaseConfirm(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "purchaseConfirm", a); }
// A failed call also gives false, which callers will read as SMS not being available.
bool VornGetSMSAvailability() { return CallJava<bool>(PlatformSingleton(), "getSMSAvailability"); }
void VornSendSMS(const char* a, const char* b) { CallJava<void, const char*, const char*>(PlatformSingleton(), "sendSMS", a, b); }
// The bool is the direct return value of the Java method. OnSendMMSResult is a separate report
// that arrives through the native callback, so do not treat one as the other.
bool VornSendMMS(const char* a, const char* b, const char* c, const char* d) { return CallJava<bool, const char*, const char*, const char*, const char*>(PlatformSingleton(), "sendMMS", a, b, c, d); }
bool VornSendKakaoLink(const char* a, const char* b, const char* c) { return CallJava<bool, const char*, const char*, const char*>(PlatformSingleton(), "sendKakaoLink", a, b, c); }
void VornSendKakaoInvite(const char* a, const char* b, const char* c, const char* d) { CallJava<void, const char*, const char*, const char*, const char*>(PlatformSingleton(), "sendKakaoInvite", a, b, c, d); }
// The float stays a float: the signature ends in "F)V". Declaring the parameter as double would
// look for "D)V" and miss a Java method that takes a float.
void VornSendKakaoPayment(const char* a, const char* b, float c) { CallJava<void, const char*, const char*, float>(PlatformSingleton(), "sendKakaoPayment", a, b, c); }
void VornLoginKakao(const char* a, const char* b) { CallJava<void, const char*, const char*>(PlatformSingleton(), "loginKakao", a, b); }
void VornPostKakaoStory(const char* a, const char* b, const char* c) { CallJava<void, const char*, const char*, const char*>(PlatformSingleton(), "postKakaoStory", a, b, c); }
void VornSendLineMsg(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "sendLineMsg", a); }
void VornRegisterTimeline(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "registerTimeline", a); }
void VornLineWebView(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "lineWebView", a); }
// A null in either place is passed on as a null Java string and does not stop the call, so the
// Java method has to accept it. The same goes for the other text parameters in this file.
void VornHspLog(const char* a, const char* b) { CallJava<void, const char*, const char*>(PlatformSingleton(), "hspLog", a, b); }
void VornSet360AccessToken(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "set360AccessToken", a); }
void VornSet360RefreshToken(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "set360RefreshToken", a); }
void VornSetUID(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "setUID", a); }
void VornSet360UserName(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "set360UserName", a); }
// The C++ name has a capital C in "PurChase" while the Java string does not; only the string takes
// part in the lookup. The number comes first, giving "(I", then three String parameters and ")V".
void VornPurChaseItemFor360(int a, const char* b, const char* c, const char* d) { CallJava<void, int, const char*, const char*, const char*>(PlatformSingleton(), "purchaseItemFor360", a, b, c, d); }
void VornInvite360Friend(const char* a, const char* b, const char* c) { CallJava<void, const char*, const char*, const char*>(PlatformSingleton(), "invite360Friend", a, b, c); }
void VornMissionSticker(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "missionSticker", a); }
void VornOpenStickerShop(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "openStickerShop", a); }
// Five parameters of one type: the compiler cannot notice a changed order, so keep a to e in the
// same sequence in the header, the call and the Java method.
void VornReportNeloLog(const char* a, const char* b, const char* c, const char* d, const char* e) { CallJava<void, const char*, const char*, const char*, const char*, const char*>(PlatformSingleton(), "reportNeloLog", a, b, c, d, e); }
void VornSetPushConnectionInfo(const char* a, const char* b, const char* c) { CallJava<void, const char*, const char*, const char*>(PlatformSingleton(), "setPushConnectionInfo", a, b, c); }
// The verdict is Java's text, returned unchanged. An empty text is also what a failed call gives,
// so empty alone does not show that the check ran.
std::string VornCheckNicknameValidity(const char* a) { return CallJava<std::string, const char*>(PlatformSingleton(), "checkNicknameValidity", a); }
void VornSendEmail(const char* a, const char* b, const char* c) { CallJava<void, const char*, const char*, const char*>(PlatformSingleton(), "sendEmail", a, b, c); }
// The Java method is called "requestProductList", unlike the C++ name. It returns nothing, so the
// list does not come back from this call.
void VornGetProductList(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "requestProductList", a); }
// The returned bool belongs to this call; the callback interface has its own OnImageAddedToAlbum
// for a report made separately.
bool VornAddImageToAlbum(const char* a) { return CallJava<bool, const char*>(PlatformSingleton(), "addImageToAlbum", a); }
// The bool travels as a Java boolean, so the signature is "(Z)V" and not "(I)V".
void VornEndBackgroundTask(bool a) { CallJava<void, bool>(PlatformSingleton(), "endBackgroundTask", a); }
// The int sits between the two texts, and the signature keeps that order: String, I, String.
// Moving it in C++ alone would make the lookup fail.
void VornPurchaseNaverItem(const char* a, int b, const char* c) { CallJava<void, const char*, int, const char*>(PlatformSingleton(), "purchaseNaverItem", a, b, c); }
void VornGetNaverProductList(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "getNaverProductList", a); }
void VornRemoveNaverLocalStoredPurchase(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "removeNaverLocalStoredPurchase", a); }
void VornLoginVorn(const char* a, const char* b) { CallJava<void, const char*, const char*>(PlatformSingleton(), "loginVorn", a, b); }
void VornAuthorizeVorn(const char* a, const char* b, const char* c) { CallJava<void, const char*, const char*, const char*>(PlatformSingleton(), "authorizeVorn", a, b, c); }
void VornSignupVorn(const char* a, const char* b, const char* c) { CallJava<void, const char*, const char*, const char*>(PlatformSingleton(), "signupVorn", a, b, c); }
void VornForgotVornPassword(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "forgotVornPassword", a); }
void VornOpenVornCSWebPage(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "openVornCSWebPage", a); }
void VornUnregisterVorn(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "unregisterVorn", a); }
// With the bridge unavailable this gives false, the same as auto login being switched off.
bool VornIsEnableVornAutoLogin() { return CallJava<bool>(PlatformSingleton(), "isEnableVornAutoLogin"); }
void VornSendVornFacebookInvite(const char* a, const char* b) { CallJava<void, const char*, const char*>(PlatformSingleton(), "sendVornFacebookInvite", a, b); }
void VornGooglePlayServicesAchievementsUnlock(const char* a) { CallJava<void, const char*>(PlatformSingleton(), "googlePlayServicesAchievementsUnlock", a); }
// "Singed" is spelled this way in the Java method, and the Lua table exposes the same spelling to
// scripts. Correcting one place alone would break the lookup or the scripts.
bool VornGooglePlayServicesIsSingedIn() { return CallJava<bool>(PlatformSingleton(), "googlePlayServicesIsSingedIn"); }
void VornRequestVornGameFriend(int a) { CallJava<void, int>(PlatformSingleton(), "requestVornGameFriend", a); }
// Same signature as VornRequestVornGameFriend, "(I)V"; only the name string separates asking from
// cancelling.
void VornCancelVornGameFriend(int a) { CallJava<void, int>(PlatformSingleton(), "cancelVornGameFriend", a); }
void VornPostVornFacebookFeed(const char* a, const char* b, const char* c, const char* d, const char* e) { CallJava<void, const char*, const char*, const char*, const char*, const char*>(PlatformSingleton(), "postVornFacebookFeed", a, b, c, d, e); }
// Text first, then int, giving "(Ljava/lang/String;I)V". Lua scripts call it with the same order,
// so a reordering here changes the script interface too.
void VornGooglePlayServicesProceedEvent(const char* a, int b) { CallJava<void, const char*, int>(PlatformSingleton(), "googlePlayServicesProceedEvent", a, b); }
// clang-format on
