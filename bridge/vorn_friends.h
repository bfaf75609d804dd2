/*
 * Gives the game a flat set of free functions for the app's platform services, plus one interface
 * for results that Java reports back later. The two VornFriendsInit overloads do separate jobs:
 * one hands the callback object's address to Java, the other stores the market and revision texts
 * that their getters return. When Java reports a result, a native function turns the carried
 * address back into the callback object and calls the matching method. Register the callback
 * object before starting a request whose answer comes back that way.
 */
#pragma once
// The platform services bridge: free functions that call the app's Java singleton
// "com/vornstudio/platform/VornFriends" through JNI. Texts are UTF-8; a null text becomes a
// null Java string, a null Java string an empty text. Missing class, singleton or method:
// the call does nothing and returns the default (empty text, false).
#include <string>

// Results from Java reach the game through this interface (the application object implements it).
class VornFriendsCallback {
public:
    // Virtual, so that an implementation can be destroyed through a pointer to this interface.
    virtual ~VornFriendsCallback() = default;
    virtual void OnSelectPhotoResult(bool ok) = 0;
    virtual void OnSendSMSResult(bool ok) = 0;
    virtual void OnSendMMSResult(bool ok) = 0;
    virtual void OnImageAddedToAlbum(bool ok) = 0;
    // The text may be null and lives only for the length of the call, so an implementation that
    // needs it later must copy it.
    virtual void OnGooglePlayServicesSignedIn(bool signedIn, const char* text) = 0;
};

// --- set-up and identity ---
void VornFriendsInit(VornFriendsCallback* cb);
// Returns true only if this call stored the identity: id 0 is refused, and so is every call after
// the first success. Market and revision are each kept to at most 15 bytes.
bool VornFriendsInit(int gameId, const char* market, const char* revision);
// This getter and the next two return pointers into static buffers: do not free them, and copy the
// text if a later set-up must not change it.
const char* VornGetMarketName();
const char* VornGetAppRevision();
const char* VornGetPlatformId();
// Null leaves the stored id unchanged. Unlike the market and revision, the id can be replaced at
// any time; at most 31 bytes are kept.
void VornSetPlatformId(const char* id);
// Wall-clock seconds since the Unix epoch with the microseconds as a fraction: 100 s and 250000 us
// give 100.25. It can jump when the system clock is set, so it is a poor base for measuring
// intervals.
double VornGetTimeOfDay();

// --- texts from Java ---
std::string VornGetPackageName();
// For the text getters below, an empty result can mean that the call failed or that Java had
// nothing to give; the two cannot be told apart here.
std::string VornGetEmailAddress();
std::string VornGetOSVersion();
std::string VornGetDeviceModel();
std::string VornGetCurrentAppVersion();
std::string VornGetDeviceId();
std::string VornGetPhoneNumber();
std::string VornGetSimCountry();
std::string VornGetNetworkOperatorName();
std::string VornGetNetworkOperator();
std::string VornGetSimOperatorName();
std::string VornGetSimOperator();
std::string VornGetContactList();
std::string VornGetUpdateURL();
std::string VornGetExternalStoragePath();
std::string VornGetLaunchInfo();

// --- no arguments, no result ---
void VornLoadLineServiceProperties();
void VornRemoveAllLocalNoti();
void VornCheckKakaoToken();
void VornLogoutKakao();
void VornGetKakaoUserData();
void VornGetKakaoFriendsData();
void VornUnregisterKakao();
void VornResumeHSP();
void VornLoginLine();
void VornGetLineUserData();
void VornGetLineFriendsData();
void VornMigrateGuestToLine();
void VornLogin360();
void VornLogout360();
void VornGet360Friend();
void VornGet360InvitableList();
void VornAdd360Friend();
void VornRemoveLaunchInfo();
void VornProceedDelayedPurchases();
void VornBeginBackgroundTask();
void VornGetNaverLocalStoredPurchases();
void VornAutoLoginVorn();
void VornLoginVornGuest();
void VornLoginVornFacebook();
void VornAuthorizeVornFacebook();
void VornLogoutVorn();
void VornRemoveGuestInfoPermanently();
void VornGetVornTerms();
void VornGetVornFacebookFriends();
void VornGooglePlayServicesBeginUserInitiatedSignIn();
void VornGooglePlayServicesSetup();
void VornGooglePlayServicesDisplayAchievements();
void VornGooglePlayServicesSignOut();
void VornGetVornGameFriends();
void VornGetVornFacebookInvitableFriends();
void VornSwitchingVornFacebookAccount();
void VornGooglePlayServicesDisplayQuests();

// --- with arguments or a non-text result ---
void VornPubLocalNoti(const char* text, double when);
void VornSelectPhoto(int a, int b);
void VornTakePhoto(int a, int b);
// False means that a and b were not touched, so give them usable values beforehand or check the
// result.
bool VornGetLocation(double& a, double& b);
void VornRevGeoCoding(int a, double b, double c);
void VornStartWebPage(const char* url);
bool VornIsApplicationInstalled(const char* name);
void VornLaunchAnotherApplication(const char* name);
void VornSetAppId(const char* id);
// The second text counts only with the first: (null, "x") reaches Java as two nulls, while ("p",
// null) keeps "p".
void VornPurchaseItem(const char* a, const char* b);
void VornPurchaseConfirm(const char* a);
bool VornGetSMSAvailability();
void VornSendSMS(const char* a, const char* b);
bool VornSendMMS(const char* a, const char* b, const char* c, const char* d);
bool VornSendKakaoLink(const char* a, const char* b, const char* c);
void VornSendKakaoInvite(const char* a, const char* b, const char* c, const char* d);
void VornSendKakaoPayment(const char* a, const char* b, float c);
void VornLoginKakao(const char* a, const char* b);
void VornPostKakaoStory(const char* a, const char* b, const char* c);
void VornSendLineMsg(const char* a);
void VornRegisterTimeline(const char* a);
void VornLineWebView(const char* a);
void VornHspLog(const char* a, const char* b);
void VornSet360AccessToken(const char* a);
void VornSet360RefreshToken(const char* a);
void VornSetUID(const char* a);
void VornSet360UserName(const char* a);
void VornPurChaseItemFor360(int a, const char* b, const char* c, const char* d);
void VornInvite360Friend(const char* a, const char* b, const char* c);
void VornMissionSticker(const char* a);
void VornOpenStickerShop(const char* a);
void VornReportNeloLog(const char* a, const char* b, const char* c, const char* d, const char* e);
void VornSetPushConnectionInfo(const char* a, const char* b, const char* c);
std::string VornCheckNicknameValidity(const char* a);
void VornSendEmail(const char* a, const char* b, const char* c);
void VornGetProductList(const char* a);
bool VornAddImageToAlbum(const char* a);
void VornEndBackgroundTask(bool ok);
void VornPurchaseNaverItem(const char* a, int b, const char* c);
void VornGetNaverProductList(const char* a);
void VornRemoveNaverLocalStoredPurchase(const char* a);
void VornLoginVorn(const char* a, const char* b);
void VornAuthorizeVorn(const char* a, const char* b, const char* c);
void VornSignupVorn(const char* a, const char* b, const char* c);
void VornForgotVornPassword(const char* a);
void VornOpenVornCSWebPage(const char* a);
void VornUnregisterVorn(const char* a);
bool VornIsEnableVornAutoLogin();
void VornSendVornFacebookInvite(const char* a, const char* b);
void VornGooglePlayServicesAchievementsUnlock(const char* a);
bool VornGooglePlayServicesIsSingedIn();
void VornRequestVornGameFriend(int a);
void VornCancelVornGameFriend(int a);
void VornPostVornFacebookFeed(const char* a, const char* b, const char* c, const char* d, const char* e);
void VornGooglePlayServicesProceedEvent(const char* a, int b);

// --- no Java call ---
void VornOpenAppStore(const char* a, const char* b);
// A constant true: it asks nothing of the device or the store.
bool VornCanMakePayment();
// This function and the two guest functions below have empty bodies, so calling them has no effect
// on this platform.
void VornExcludePathFromBackup(const char* path);
void VornGuestLoginKakao();
void VornGuestLogoutKakao();
