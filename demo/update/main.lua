-- The demo game, as the content server publishes it in an update.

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

-- New in the published update: a yellow box, so a patched run is plain to see.
local yellow = box({r = 240, g = 200, b = 40, a = 255}, win.width * 0.1, win.height * 0.1, 200, 120)
yellow:runAction(RepeatForever:create(Sequence:create(FadeTo:create(1, 80), FadeTo:create(1, 255))))

characters.start(scene)

-- A button that recolours the turning box, and a welcome panel (controls.lua).
require('controls').build(scene, green)

director:replaceScene(scene)
print("running the patched main.lua (" .. (Patcher_GetDataVersion() or "?") .. ")")
require('sdk_demo').start(scene)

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
