package com.vornstudio.platform;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * Recording double of the app's platform singleton, put before the real jar on the class path.
 * Every method records its call as "method(args)" (texts quoted, null as null) and answers what
 * the test scripted with answer(), else "from METHOD" for texts and true for booleans. The
 * methods are exactly those of the real class, with the same signatures.
 */
public final class VornFriends {
    private static final VornFriends instance = new VornFriends();
    private static final List<String> calls = new ArrayList<>();
    private static final Map<String, String> answers = new HashMap<>();

    public static VornFriends getInstance() { return instance; }

    // ---- test controls ----

    /** What METHOD answers from now on: a text, "true"/"false", or null. */
    public static synchronized void answer(String method, String value) { answers.put(method, value); }

    /** The calls recorded since the last take, one per line; clears them and the answers. */
    public static synchronized String take() {
        String all = String.join("\n", calls);
        calls.clear();
        answers.clear();
        return all;
    }

    /** Calls a native of the interface object the game made last, as the real edition does. */
    public static void callBack(String nativeMethod, boolean ok, String text) {
        VornFriendsInterfaceForCpp game = VornFriendsInterfaceForCpp.current();
        long cb = game.callback();
        switch (nativeMethod) {
            case "nativeOnSelectPhotoResult": game.nativeOnSelectPhotoResult(cb, ok); break;
            case "nativeOnSendSMSResult": game.nativeOnSendSMSResult(cb, ok); break;
            case "nativeOnSendMMSResult": game.nativeOnSendMMSResult(cb, ok); break;
            case "nativeOnRemoteNotificationReceived": game.nativeOnRemoteNotificationReceived(cb, text); break;
            case "nativeOnGooglePlayServicesSignedIn": game.nativeOnGooglePlayServicesSignedIn(cb, ok, text); break;
            default: throw new IllegalArgumentException(nativeMethod);
        }
    }

    // ---- recording ----

    private static String show(Object arg) {
        if (arg == null) return "null";
        if (arg instanceof String) return "\"" + arg + "\"";
        if (arg instanceof double[]) return "double[" + ((double[]) arg).length + "]";
        return String.valueOf(arg);
    }

    private static synchronized void record(String method, Object... args) {
        StringBuilder call = new StringBuilder(method).append('(');
        for (int i = 0; i < args.length; ++i) call.append(i > 0 ? ", " : "").append(show(args[i]));
        calls.add(call.append(')').toString());
    }

    private static synchronized String text(String method, Object... args) {
        record(method, args);
        return answers.containsKey(method) ? answers.get(method) : "from " + method;
    }

    private static synchronized boolean flag(String method, Object... args) {
        record(method, args);
        return !answers.containsKey(method) || Boolean.parseBoolean(answers.get(method));
    }

    // ---- texts ----

    public String getPackageName() { return text("getPackageName"); }
    public String getEmailAddress() { return text("getEmailAddress"); }
    public String getOSVersion() { return text("getOSVersion"); }
    public String getDeviceModel() { return text("getDeviceModel"); }
    public String getCurrentAppVersion() { return text("getCurrentAppVersion"); }
    public String getDeviceId() { return text("getDeviceId"); }
    public String getPhoneNumber() { return text("getPhoneNumber"); }
    public String getSimCountry() { return text("getSimCountry"); }
    public String getNetworkOperatorName() { return text("getNetworkOperatorName"); }
    public String getNetworkOperator() { return text("getNetworkOperator"); }
    public String getSimOperatorName() { return text("getSimOperatorName"); }
    public String getSimOperator() { return text("getSimOperator"); }
    public String getContactList() { return text("getContactList"); }
    public String getUpdateURL() { return text("getUpdateURL"); }
    public String getExternalStroagePath() { return text("getExternalStroagePath"); }
    public String getLaunchInfo() { return text("getLaunchInfo"); }

    // ---- no arguments, no result ----

    public void loadLineServiceProperties() { record("loadLineServiceProperties"); }
    public void removeAllLocalNoti() { record("removeAllLocalNoti"); }
    public void checkKakaoToken() { record("checkKakaoToken"); }
    public void logoutKakao() { record("logoutKakao"); }
    public void getKakaoUserData() { record("getKakaoUserData"); }
    public void getKakaoFriendsData() { record("getKakaoFriendsData"); }
    public void unregisterKakao() { record("unregisterKakao"); }
    public void resumeHSP() { record("resumeHSP"); }
    public void loginLine() { record("loginLine"); }
    public void getLineUserData() { record("getLineUserData"); }
    public void getLineFriendsData() { record("getLineFriendsData"); }
    public void migrateGuestToLine() { record("migrateGuestToLine"); }
    public void login360() { record("login360"); }
    public void logout360() { record("logout360"); }
    public void get360Friend() { record("get360Friend"); }
    public void get360InvitableList() { record("get360InvitableList"); }
    public void add360Friend() { record("add360Friend"); }
    public void removeLaunchInfo() { record("removeLaunchInfo"); }
    public void proceedDelayedPurchases() { record("proceedDelayedPurchases"); }
    public void beginBackgroundTask() { record("beginBackgroundTask"); }
    public void getNaverLocalStoredPurchases() { record("getNaverLocalStoredPurchases"); }
    public void autoLoginVorn() { record("autoLoginVorn"); }
    public void loginVornGuest() { record("loginVornGuest"); }
    public void loginVornFacebook() { record("loginVornFacebook"); }
    public void authorizeVornFacebook() { record("authorizeVornFacebook"); }
    public void logoutVorn() { record("logoutVorn"); }
    public void removeGuestInfoPermanently() { record("removeGuestInfoPermanently"); }
    public void getVornTerms() { record("getVornTerms"); }
    public void getVornFacebookFriends() { record("getVornFacebookFriends"); }
    public void googlePlayServicesBeginUserInitiatedSignIn() { record("googlePlayServicesBeginUserInitiatedSignIn"); }
    public void googlePlayServicesSetup() { record("googlePlayServicesSetup"); }
    public void googlePlayServicesDisplayAchievements() { record("googlePlayServicesDisplayAchievements"); }
    public void googlePlayServicesSignOut() { record("googlePlayServicesSignOut"); }
    public void getVornGameFriends() { record("getVornGameFriends"); }
    public void getVornFacebookInvitableFriends() { record("getVornFacebookInvitableFriends"); }
    public void switchingVornFacebookAccount() { record("switchingVornFacebookAccount"); }
    public void googlePlayServicesDisplayQuests() { record("googlePlayServicesDisplayQuests"); }

    // ---- with arguments or another result ----

    public void pubLocalNoti(String a, double b) { record("pubLocalNoti", a, b); }
    public void selectPhoto(int a, int b) { record("selectPhoto", a, b); }
    public void takePhoto(int a, int b) { record("takePhoto", a, b); }
    /** Always writes (1.5, -2.25), so a false answer shows whether the caller copied anyway. */
    public boolean getLocation(double[] where) {
        where[0] = 1.5;
        where[1] = -2.25;
        return flag("getLocation", (Object) where);
    }
    public void revGeoCoding(int a, double b, double c) { record("revGeoCoding", a, b, c); }
    public void startWebPage(String a) { record("startWebPage", a); }
    public boolean isApplicationInstalled(String a) { return flag("isApplicationInstalled", a); }
    public void launchAnotherApplication(String a) { record("launchAnotherApplication", a); }
    public void setAppId(String a) { record("setAppId", a); }
    public void purchaseItem(String a, String b) { record("purchaseItem", a, b); }
    public void purchaseConfirm(String a) { record("purchaseConfirm", a); }
    public boolean getSMSAvailability() { return flag("getSMSAvailability"); }
    public void sendSMS(String a, String b) { record("sendSMS", a, b); }
    public boolean sendMMS(String a, String b, String c, String d) { return flag("sendMMS", a, b, c, d); }
    public boolean sendKakaoLink(String a, String b, String c) { return flag("sendKakaoLink", a, b, c); }
    public void sendKakaoInvite(String a, String b, String c, String d) { record("sendKakaoInvite", a, b, c, d); }
    public void sendKakaoPayment(String a, String b, float c) { record("sendKakaoPayment", a, b, c); }
    public void loginKakao(String a, String b) { record("loginKakao", a, b); }
    public void postKakaoStory(String a, String b, String c) { record("postKakaoStory", a, b, c); }
    public void sendLineMsg(String a) { record("sendLineMsg", a); }
    public void registerTimeline(String a) { record("registerTimeline", a); }
    public void lineWebView(String a) { record("lineWebView", a); }
    public void hspLog(String a, String b) { record("hspLog", a, b); }
    public void set360AccessToken(String a) { record("set360AccessToken", a); }
    public void set360RefreshToken(String a) { record("set360RefreshToken", a); }
    public void setUID(String a) { record("setUID", a); }
    public void set360UserName(String a) { record("set360UserName", a); }
    public void purchaseItemFor360(int a, String b, String c, String d) { record("purchaseItemFor360", a, b, c, d); }
    public void invite360Friend(String a, String b, String c) { record("invite360Friend", a, b, c); }
    public void missionSticker(String a) { record("missionSticker", a); }
    public void openStickerShop(String a) { record("openStickerShop", a); }
    public void reportNeloLog(String a, String b, String c, String d, String e) { record("reportNeloLog", a, b, c, d, e); }
    public void setPushConnectionInfo(String a, String b, String c) { record("setPushConnectionInfo", a, b, c); }
    public String checkNicknameValidity(String a) { return text("checkNicknameValidity", a); }
    public void sendEmail(String a, String b, String c) { record("sendEmail", a, b, c); }
    public void requestProductList(String a) { record("requestProductList", a); }
    public boolean addImageToAlbum(String a) { return flag("addImageToAlbum", a); }
    public void endBackgroundTask(boolean a) { record("endBackgroundTask", a); }
    public void purchaseNaverItem(String a, int b, String c) { record("purchaseNaverItem", a, b, c); }
    public void getNaverProductList(String a) { record("getNaverProductList", a); }
    public void removeNaverLocalStoredPurchase(String a) { record("removeNaverLocalStoredPurchase", a); }
    public void loginVorn(String a, String b) { record("loginVorn", a, b); }
    public void authorizeVorn(String a, String b, String c) { record("authorizeVorn", a, b, c); }
    public void signupVorn(String a, String b, String c) { record("signupVorn", a, b, c); }
    public void forgotVornPassword(String a) { record("forgotVornPassword", a); }
    public void openVornCSWebPage(String a) { record("openVornCSWebPage", a); }
    public void unregisterVorn(String a) { record("unregisterVorn", a); }
    public boolean isEnableVornAutoLogin() { return flag("isEnableVornAutoLogin"); }
    public void sendVornFacebookInvite(String a, String b) { record("sendVornFacebookInvite", a, b); }
    public void googlePlayServicesAchievementsUnlock(String a) { record("googlePlayServicesAchievementsUnlock", a); }
    public boolean googlePlayServicesIsSingedIn() { return flag("googlePlayServicesIsSingedIn"); }
    public void requestVornGameFriend(int a) { record("requestVornGameFriend", a); }
    public void cancelVornGameFriend(int a) { record("cancelVornGameFriend", a); }
    public void postVornFacebookFeed(String a, String b, String c, String d, String e) {
        record("postVornFacebookFeed", a, b, c, d, e);
    }
    public void googlePlayServicesProceedEvent(String a, int b) { record("googlePlayServicesProceedEvent", a, b); }
}
