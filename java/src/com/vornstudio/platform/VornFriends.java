package com.vornstudio.platform;

import java.util.Arrays;
import java.util.function.Consumer;

/**
 * The desktop edition of the app's platform singleton. Device facts come from the
 * {@link DeviceProfile}; what would open a store, a web page, a photo picker or a message
 * composer is logged on standard error ("VornFriends: startWebPage URL"), and the calls that
 * answer later do so through the game's native callbacks at the next frame, on the GL thread.
 * Credentials and tokens the game hands over are never logged.
 */
public final class VornFriends {
    private static VornFriends instance;

    private final DeviceProfile profile;
    private volatile boolean googlePlayServicesSignedIn;
    private volatile String launchInfo;

    private VornFriends(DeviceProfile profile) {
        this.profile = profile;
        this.launchInfo = profile.text("launchInfo");
    }

    public static synchronized VornFriends getInstance() {
        if (instance == null) instance = new VornFriends(DeviceProfile.get());
        return instance;
    }

    private static void log(String what) {
        System.err.println("VornFriends: " + what);
    }

    /** Delivers an answer through the game's callback object at the next frame. */
    private static void answer(Consumer<VornFriendsInterfaceForCpp> delivery) {
        GLThreadQueue.post(() -> {
            VornFriendsInterfaceForCpp game = VornFriendsInterfaceForCpp.current();
            if (game != null) delivery.accept(game);
        });
    }

    // ---- device facts ----

    public String getPackageName() { return profile.text("packageName"); }
    public String getEmailAddress() { return profile.text("emailAddress"); }
    public String getOSVersion() { return profile.text("osVersion"); }
    public String getDeviceModel() { return profile.text("deviceModel"); }
    public String getCurrentAppVersion() { return profile.text("currentAppVersion"); }
    public String getDeviceId() { return profile.text("deviceId"); }
    public String getPhoneNumber() { return profile.text("phoneNumber"); }
    public String getSimCountry() { return profile.text("simCountry"); }
    public String getNetworkOperatorName() { return profile.text("networkOperatorName"); }
    public String getNetworkOperator() { return profile.text("networkOperator"); }
    public String getSimOperatorName() { return profile.text("simOperatorName"); }
    public String getSimOperator() { return profile.text("simOperator"); }
    public String getContactList() { return profile.text("contactList"); }
    public String getUpdateURL() { return profile.text("updateURL"); }
    /** The name is the app's own, misspelling included. */
    public String getExternalStroagePath() { return profile.text("externalStoragePath"); }
    public String getLaunchInfo() { return launchInfo; }
    public void removeLaunchInfo() { launchInfo = ""; }

    /** Latitude and longitude into the array; false without a fix. */
    public boolean getLocation(double[] where) {
        String[] parts = profile.text("location").split(",");
        if (parts.length != 2 || where == null || where.length < 2) return false;
        try {
            double latitude = Double.parseDouble(parts[0].trim());
            double longitude = Double.parseDouble(parts[1].trim());
            where[0] = latitude;
            where[1] = longitude;
            return true;
        } catch (NumberFormatException e) {
            return false;
        }
    }

    public void revGeoCoding(int requestId, double latitude, double longitude) {
        log("revGeoCoding " + requestId + " " + latitude + "," + longitude);
    }

    public boolean isApplicationInstalled(String packageName) {
        if (packageName == null) return false;
        return Arrays.stream(profile.text("installedApplications").split(","))
            .map(String::trim)
            .anyMatch(packageName::equals);
    }

    public boolean getSMSAvailability() { return profile.flag("smsAvailable"); }
    public boolean isEnableVornAutoLogin() { return profile.flag("autoLogin"); }
    public String checkNicknameValidity(String nickname) { return profile.text("nicknameValidity"); }

    // ---- local notifications, pages, other apps ----

    public void pubLocalNoti(String text, double seconds) { log("pubLocalNoti in " + seconds + " s: " + text); }
    public void removeAllLocalNoti() { log("removeAllLocalNoti"); }
    public void startWebPage(String url) { log("startWebPage " + url); }
    public void launchAnotherApplication(String packageName) { log("launchAnotherApplication " + packageName); }
    public void setAppId(String appId) { log("setAppId " + appId); }
    public void sendEmail(String to, String subject, String body) { log("sendEmail"); }

    // ---- photos ----

    public void selectPhoto(int width, int height) {
        log("selectPhoto " + width + "x" + height + " (photo picker)");
        boolean picked = profile.flag("photoResult");
        answer(game -> game.selectPhotoResult(picked));
    }

    public void takePhoto(int width, int height) {
        log("takePhoto " + width + "x" + height + " (camera)");
        boolean picked = profile.flag("photoResult");
        answer(game -> game.selectPhotoResult(picked));
    }

    public boolean addImageToAlbum(String path) {
        log("addImageToAlbum " + path);
        return profile.flag("addImageToAlbumResult");
    }

    // ---- messages ----

    public void sendSMS(String to, String text) {
        log("sendSMS (message composer)");
        boolean sent = profile.flag("sendSMSResult");
        answer(game -> game.sendSMSResult(sent));
    }

    /** True: the composer opened; whether the message went comes with nativeOnSendMMSResult. */
    public boolean sendMMS(String to, String subject, String text, String imagePath) {
        log("sendMMS (message composer)");
        boolean sent = profile.flag("sendMMSResult");
        answer(game -> game.sendMMSResult(sent));
        return true;
    }

    // ---- store purchases ----

    public void purchaseItem(String productId, String payload) { log("purchaseItem " + productId + " (store)"); }
    public void purchaseConfirm(String purchase) { log("purchaseConfirm"); }
    public void requestProductList(String productIds) { log("requestProductList " + productIds + " (store)"); }
    public void proceedDelayedPurchases() { log("proceedDelayedPurchases"); }
    public void purchaseItemFor360(int amount, String productId, String productName, String payload) {
        log("purchaseItemFor360 " + productId + " (store)");
    }
    public void purchaseNaverItem(String productId, int price, String payload) {
        log("purchaseNaverItem " + productId + " (store)");
    }
    public void getNaverProductList(String productIds) { log("getNaverProductList " + productIds + " (store)"); }
    public void getNaverLocalStoredPurchases() { log("getNaverLocalStoredPurchases"); }
    public void removeNaverLocalStoredPurchase(String purchase) { log("removeNaverLocalStoredPurchase"); }

    // ---- Kakao ----

    public void checkKakaoToken() { log("checkKakaoToken"); }
    public void loginKakao(String a, String b) { log("loginKakao"); }
    public void logoutKakao() { log("logoutKakao"); }
    public void getKakaoUserData() { log("getKakaoUserData"); }
    public void getKakaoFriendsData() { log("getKakaoFriendsData"); }
    public void unregisterKakao() { log("unregisterKakao"); }
    public boolean sendKakaoLink(String a, String b, String c) {
        log("sendKakaoLink");
        return profile.flag("sendKakaoLinkResult");
    }
    public void sendKakaoInvite(String a, String b, String c, String d) { log("sendKakaoInvite"); }
    public void sendKakaoPayment(String a, String b, float amount) { log("sendKakaoPayment " + amount + " (store)"); }
    public void postKakaoStory(String a, String b, String c) { log("postKakaoStory"); }

    // ---- LINE and HSP ----

    public void loadLineServiceProperties() { log("loadLineServiceProperties"); }
    public void loginLine() { log("loginLine"); }
    public void getLineUserData() { log("getLineUserData"); }
    public void getLineFriendsData() { log("getLineFriendsData"); }
    public void migrateGuestToLine() { log("migrateGuestToLine"); }
    public void sendLineMsg(String text) { log("sendLineMsg"); }
    public void registerTimeline(String text) { log("registerTimeline"); }
    public void lineWebView(String url) { log("lineWebView " + url); }
    public void missionSticker(String mission) { log("missionSticker " + mission); }
    public void openStickerShop(String shop) { log("openStickerShop " + shop + " (store)"); }
    public void resumeHSP() { log("resumeHSP"); }
    public void hspLog(String tag, String text) { log("hspLog " + tag + ": " + text); }
    public void reportNeloLog(String a, String b, String c, String d, String e) { log("reportNeloLog"); }

    // ---- Qihoo 360 ----

    public void login360() { log("login360"); }
    public void logout360() { log("logout360"); }
    public void set360AccessToken(String token) { log("set360AccessToken"); }
    public void set360RefreshToken(String token) { log("set360RefreshToken"); }
    public void setUID(String uid) { log("setUID"); }
    public void set360UserName(String name) { log("set360UserName"); }
    public void get360Friend() { log("get360Friend"); }
    public void get360InvitableList() { log("get360InvitableList"); }
    public void add360Friend() { log("add360Friend"); }
    public void invite360Friend(String a, String b, String c) { log("invite360Friend"); }

    // ---- the publisher's account service and Facebook ----

    public void setPushConnectionInfo(String a, String b, String c) { log("setPushConnectionInfo"); }
    public void autoLoginVorn() { log("autoLoginVorn"); }
    public void loginVornGuest() { log("loginVornGuest"); }
    public void loginVorn(String email, String password) { log("loginVorn"); }
    public void loginVornFacebook() { log("loginVornFacebook"); }
    public void authorizeVorn(String a, String b, String c) { log("authorizeVorn"); }
    public void authorizeVornFacebook() { log("authorizeVornFacebook"); }
    public void signupVorn(String a, String b, String c) { log("signupVorn"); }
    public void forgotVornPassword(String email) { log("forgotVornPassword"); }
    public void openVornCSWebPage(String page) { log("openVornCSWebPage " + page); }
    public void logoutVorn() { log("logoutVorn"); }
    public void unregisterVorn(String a) { log("unregisterVorn"); }
    public void removeGuestInfoPermanently() { log("removeGuestInfoPermanently"); }
    public void getVornTerms() { log("getVornTerms"); }
    public void getVornFacebookFriends() { log("getVornFacebookFriends"); }
    public void getVornFacebookInvitableFriends() { log("getVornFacebookInvitableFriends"); }
    public void sendVornFacebookInvite(String a, String b) { log("sendVornFacebookInvite"); }
    public void postVornFacebookFeed(String a, String b, String c, String d, String e) { log("postVornFacebookFeed"); }
    public void switchingVornFacebookAccount() { log("switchingVornFacebookAccount"); }
    public void getVornGameFriends() { log("getVornGameFriends"); }
    public void requestVornGameFriend(int friendId) { log("requestVornGameFriend " + friendId); }
    public void cancelVornGameFriend(int friendId) { log("cancelVornGameFriend " + friendId); }

    // ---- Google Play games services ----

    public void googlePlayServicesSetup() { log("googlePlayServicesSetup"); }

    public void googlePlayServicesBeginUserInitiatedSignIn() {
        log("googlePlayServicesBeginUserInitiatedSignIn (sign-in dialog)");
        boolean signedIn = profile.flag("googlePlayServicesSignIn");
        String text = profile.text("googlePlayServicesSignInText");
        answer(game -> {
            googlePlayServicesSignedIn = signedIn;
            game.googlePlayServicesSignedIn(signedIn, text.isEmpty() ? null : text);
        });
    }

    /** The name is the app's own, misspelling included. */
    public boolean googlePlayServicesIsSingedIn() { return googlePlayServicesSignedIn; }

    public void googlePlayServicesSignOut() {
        log("googlePlayServicesSignOut");
        googlePlayServicesSignedIn = false;
    }

    public void googlePlayServicesAchievementsUnlock(String achievement) {
        log("googlePlayServicesAchievementsUnlock " + achievement);
    }
    public void googlePlayServicesDisplayAchievements() { log("googlePlayServicesDisplayAchievements"); }
    public void googlePlayServicesDisplayQuests() { log("googlePlayServicesDisplayQuests"); }
    public void googlePlayServicesProceedEvent(String event, int steps) {
        log("googlePlayServicesProceedEvent " + event + " " + steps);
    }

    // ---- background work ----

    public void beginBackgroundTask() { log("beginBackgroundTask"); }
    public void endBackgroundTask(boolean finished) { log("endBackgroundTask " + finished); }
}
