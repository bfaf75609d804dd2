-- The demo game: a scene built from Lua with colour layers and actions.

local characters = require 'characters'
local director = Director:getInstance()
local win = director:getWinSize()

local scene = Scene:create()
local background = LayerColor:create({r = 20, g = 20, b = 31, a = 255})
scene:addChild(background)

-- Three boxes: one still, one turning, one sliding back and forth.
local function box(color, x, y, w, h)
  local b = LayerColor:create(color, w, h)
  b:setPosition(x, y)
  scene:addChild(b)
  return b
end

local red = box({r = 230, g = 26, b = 26, a = 255}, win.width * 0.1, win.height * 0.45, 200, 200)

local green = box({r = 26, g = 204, b = 51, a = 255}, win.width * 0.4, win.height * 0.45, 200, 200)
green:setAnchorPoint({x = 0.5, y = 0.5})
green:setPosition(win.width * 0.4 + 100, win.height * 0.45 + 100)
green:runAction(RepeatForever:create(RotateTo:create(2, 180)))

local blue = box({r = 26, g = 77, b = 230, a = 255}, win.width * 0.7, win.height * 0.2, 150, 150)
blue:runAction(RepeatForever:create(Sequence:create(
  MoveTo:create(1.5, {x = win.width * 0.7, y = win.height * 0.6}),
  MoveTo:create(1.5, {x = win.width * 0.7, y = win.height * 0.2}))))

require('world_screen').build(scene)  -- the floor goes under the dancers
characters.start(scene)

-- What the content server's update adds (extras.lua is one of the patched files).
require('extras').build(scene, box, win)

-- A button that recolours the turning box, and a welcome panel (controls.lua).
require('controls').build(scene, green)
require('touch_marks').build(scene)  -- where touches that nothing else takes end

director:replaceScene(scene)
AudioEngine:playBackgroundMusic('sounds/music.ogg', true)  -- an eight-second loop, made at build time
require('sdk_demo').start(scene)
require('text_screen').start(scene, 241, 480, function() return require('sdk_demo').products end)
require('effects_screen').start(scene)  -- from frame 721

local elapsed = 0
function Update(dt)
  elapsed = elapsed + dt
  return 0
end

function applicationDidEnterBackground() print("background") end
function applicationWillEnterForeground() print("foreground") end
function applicationReachabilityChanged() print("reachability changed") end
function applicationDidReceiveRemoteNotification(text) print("notification: " .. text) end
function applicationDidActivate(text) end
function applicationDidRegisterForRemoteNotificationsWithDeviceToken(token) end

print("game started on a " .. win.width .. "x" .. win.height .. " design")

-- The platform bridge: device facts and the store edition, then one round trip through Java
-- (the answer comes back on a later frame).
print("device: " .. VornFriends.GetDeviceModel() .. ", " .. VornFriends.GetOSVersion() ..
      ", package " .. VornFriends.GetPackageName() .. ", app " .. VornFriends.GetCurrentAppVersion())
local editions = {}
for _, flag in ipairs({"vorn", "kakao", "line", "cn360", "gsp", "china", "android", "iOS"}) do
  if VornFriends[flag] then editions[#editions + 1] = flag end
end
print("edition: " .. table.concat(editions, " ") .. "; market " .. VornFriends.GetMarketName() ..
      ", revision " .. VornFriends.GetAppRevision())
function VornFriends.OnSendSMSResult(ok) print("SMS sent: " .. tostring(ok)) end
if VornFriends.GetSMSAvailability() then VornFriends.SendSMS("010-0000-0000", "Come and play!") end
