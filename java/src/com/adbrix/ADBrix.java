package com.adbrix;

import com.vornstudio.platform.DeviceProfile;

/** The desktop edition of the ADBrix analytics singleton: the referral key from the device profile. */
public final class ADBrix {
    private static ADBrix instance;

    private final long referralKey;

    private ADBrix(DeviceProfile profile) {
        referralKey = profile.number("adbrixReferralKey");
    }

    public static synchronized ADBrix getInstance() {
        if (instance == null) instance = new ADBrix(DeviceProfile.get());
        return instance;
    }

    public long getReferralKey() {
        return referralKey;
    }
}
