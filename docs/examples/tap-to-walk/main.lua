-- Tap to walk: the walker goes where the player taps, and every walk that arrives is counted,
-- across runs of the game.
--   vorn-host --package docs/examples/tap-to-walk --input docs/examples/tap-to-walk/input.txt --frames 180
local director = Director:getInstance()
local win = director:getWinSize()
local scene = Scene:create()
scene:addChild(LayerColor:create({r = 34, g = 85, b = 51, a = 255}))  -- the field

local HALF = 20  -- the walker is 40 x 40; a colour layer's position is its lower-left corner
local walker = LayerColor:create({r = 240, g = 200, b = 40, a = 255}, 2 * HALF, 2 * HALF)
walker:setPosition(win.width / 2 - HALF, win.height / 2 - HALF)
scene:addChild(walker)
local target = LayerColor:create({r = 230, g = 60, b = 60, a = 255}, 10, 10)
target:setVisible(false)
scene:addChild(target)

local SPEED = 600  -- points a second
local walks = UserSettings:getIntegerForKey('walks', 0)
print('tap to walk: ' .. walks .. ' walks so far')

local function arrived()
  target:setVisible(false)
  walks = walks + 1
  UserSettings:setIntegerForKey('walks', walks)
  UserSettings:flush()
  print('arrived: ' .. walks .. ' walks so far')
end

-- Where the player taps: the whole screen is one layer that takes touches.
local field = Layer:create()
field:registerTouchHandler(function(phase, x, y, touch)
  if phase == 'began' then return true end  -- claimed, so its end comes here too
  if phase ~= 'ended' then return end
  local to = {x = touch.node.x - HALF, y = touch.node.y - HALF}
  local from = walker:getPosition()
  local distance = math.sqrt((to.x - from.x) ^ 2 + (to.y - from.y) ^ 2)
  target:setPosition(touch.node.x - 5, touch.node.y - 5)
  target:setVisible(true)
  walker:stopAllActions()  -- a new tap changes the way: the old walk never arrives
  walker:runAction(Sequence:create(MoveTo:create(distance / SPEED, to), CallFunction:create(arrived)))
  print(string.format('walking to (%d, %d)', touch.node.x, touch.node.y))
end)
scene:addChild(field)

director:replaceScene(scene)

function Update(dt) return 0 end
function applicationDidEnterBackground() end
function applicationWillEnterForeground() end
function applicationReachabilityChanged() end
function applicationDidReceiveRemoteNotification(text) end
function applicationDidActivate(text) end
function applicationDidRegisterForRemoteNotificationsWithDeviceToken(token) end
