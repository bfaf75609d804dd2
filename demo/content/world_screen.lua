-- The world screen: a floor of tiles under the dancers (one TileBatchNode), a picture the
-- content server publishes (a WebSprite), and a star that answers touches only where it is
-- solid (a SpriteWithHitTest, its mask written into its PNG by the build). The Back key
-- recolours the floor, the Menu key puts it back.
--   require('world_screen').build(scene)    -- before the characters, so the floor is under them
local world = {}

local FLOOR = 7  -- tiles along each side of the diamond
local TINTS = {
  {{r = 200, g = 170, b = 120}, {r = 150, g = 120, b = 90}},  -- sand
  {{r = 110, g = 170, b = 210}, {r = 70, g = 110, b = 170}},  -- after the Back key: water
}

local function paint(floor, tints)
  for _, tile in ipairs(floor:getChildren()) do
    tile:setColor(tints[tile:getTag() % 2 + 1])
  end
end

-- An isometric diamond of tiles with its lower tip at (x, y); far rows first.
local function buildFloor(scene, x, y)
  local floor = TileBatchNode:batchNodeWithFile('world/floor.png')
  if not floor then
    print('world: the floor picture is missing')
    return nil
  end
  for i = 0, FLOOR - 1 do
    for j = 0, FLOOR - 1 do
      local tile = Tile:tileWithFile('world/floor.png')
      tile:setPosition(x + (i - j) * 48, y + (i + j) * 24)
      tile:setTag(i + j)
      floor:addChild(tile, -(i + j))
    end
  end
  paint(floor, TINTS[1])
  scene:addChild(floor)
  print('world: a floor of ' .. floor:getCount() .. ' tiles in one batch')
  return floor
end

-- The dev server's address, written by scripts/run-demo into the writable directory.
local function serverUrl()
  local files = FileUtils:getInstance()
  local text = files:getStringFromFile(files:getWritablePath() .. 'demo-server.txt')
  return text and text:match('^%s*(%S+)')
end

local function buildPicture(scene, x, y)
  local base = serverUrl()
  if not base then
    print('world: no dev server address, no downloaded picture')
    return
  end
  local picture = WebSprite:webSpriteWithURL(base .. 'web/photo.png', 'web/', 3600)
  picture:setPosition(x, y)
  scene:addChild(picture)
  print('world: downloading ' .. picture:getURL())
end

-- The star turns cyan and spins when touched on its solid part; a touch on the transparent
-- parts of its picture goes by. Touches come through a layer of the whole window.
local function buildStar(scene, x, y)
  local star = SpriteWithHitTest:spriteWithFile('world/star.png')
  star:setPosition(x, y)
  scene:addChild(star)
  local lit = false
  local touches = Layer:create()
  touches:registerTouchHandler(function(phase, tx, ty)
    if phase ~= 'began' then return false end
    if not star:hitTest({x = tx, y = ty}) then
      print(string.format('star: (%d, %d) is not on the star', tx, ty))
      return false
    end
    lit = not lit
    star:setColor(lit and {r = 80, g = 220, b = 255} or {r = 255, g = 255, b = 255})
    star:runAction(RotateTo:create(0.5, lit and 36 or 0))
    print(string.format('star: touched at (%d, %d), %s', tx, ty, lit and 'lit' or 'back to gold'))
    return true
  end)
  scene:addChild(touches)
end

function world.build(scene)
  local win = Director:getInstance():getWinSize()
  local floor = buildFloor(scene, win.width / 2, -40)
  buildPicture(scene, win.width - 180, win.height - 100)
  buildStar(scene, win.width - 520, win.height - 100)
  VornKeypad:registerKeypadHandler(function(key)
    if not floor then return end
    if key == kTypeBackClicked then
      paint(floor, TINTS[2])
      print('keypad: Back, the floor turns to water')
    elseif key == kTypeMenuClicked then
      paint(floor, TINTS[1])
      print('keypad: Menu, the floor is sand again')
    end
  end)
end

return world
