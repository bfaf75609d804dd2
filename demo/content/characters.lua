-- Dancing characters. Their parts (charAtlas/) and motions (ani/) are made by the build from
-- demo/characters/; each character composites its parts in its own atlas, changes clothes
-- from time to time, and one holds up a picture handed over at run time on an ad hoc layer.
--   local characters = require 'characters'
--   characters.start(scene)

local characters = {}

local system = VornCharacterSystem:sharedSystem()

-- Where the placard sits: pivot 20 right of its left edge and 72 below its top, so it is held
-- in front of the chest.
local SIGN_INFO = {cx = 20, cy = 72, x = 0, y = 0, w = 40, h = 40}
local CHANGE_EVERY = 1  -- seconds between two changes of clothes, the dancers taking turns

-- Slot 0 is the base figure, 1 the shirt, 2 the hair, 3 the face, 4 the hat; slot 5 holds the
-- part "effect" (shadow, speech bubble, the board run-time pictures are drawn on).
local CAST = {
  {x = 0.36, motion = 'dance',
   parts = {[0] = 'base_light', 'shirt_red', 'hair_brown', 'face_smile', 'hat_crown'},
   wardrobe = {slot = 1, 'shirt_red', 'shirt_teal', 'shirt_gold'}},
  {x = 0.50, motion = 'hop', speed = 0.75, flip = true,
   parts = {[0] = 'base_dark', 'shirt_teal', 'hair_black', 'face_wow', 'hat_cap'},
   wardrobe = {slot = 4, 'hat_cap', 'hat_crown'}},
  {x = 0.64, motion = 'cheer', sign = true,
   parts = {[0] = 'base_light', 'shirt_gold', 'hair_pink', 'face_smile'},
   wardrobe = {slot = 2, 'hair_pink', 'hair_brown', 'hair_black'}},
}

-- The layer list must be in place before the first character is made.
local function loadLayerLists()
  local files = FileUtils:getInstance()
  local layers = files:getStringFromFile('charData/layers.txt')
  local adhoc = files:getStringFromFile('charData/adhoc_layers.lua')
  if not layers or not adhoc then
    print('characters: the layer lists are missing')
    return false
  end
  return system:loadLayerListBuffer(layers) and system:loadAdhocLayerList(adhoc, nil, 'charData/adhoc_layers.lua')
end

-- createAtlas builds the texture from the parts only: run-time pictures are drawn again after it.
local function rebuild(dancer, sign)
  dancer.character:createAtlas()
  if dancer.who.sign then dancer.character:setImage('photo', sign, SIGN_INFO) end
end

-- Adds the dancers to the scene, in a node of their own (returned); nil without layer lists.
function characters.start(scene)
  if not loadLayerLists() then return nil end
  local win = Director:getInstance():getWinSize()
  local sign = TextureCache:getInstance():addImage('charData/sign.png')
  local stage = Node:create()
  local dancers = {}
  for i, who in ipairs(CAST) do
    local c = VornCharacter:character({x = win.width * who.x, y = 40})
    for slot = 0, 4 do
      if who.parts[slot] then c:setParts(slot, who.parts[slot]) end
    end
    c:setScale(1.2)
    c:setFlip(who.flip or false)
    c:setMotion(who.motion)
    c:setAnimSpeed(who.speed or 1)
    stage:addChild(c)
    dancers[i] = {character = c, who = who, worn = 1}
    rebuild(dancers[i], sign)
  end

  local elapsed, turn = 0, 0
  stage:scheduleUpdate(function(dt)
    elapsed = elapsed + dt
    while elapsed >= CHANGE_EVERY do
      elapsed = elapsed - CHANGE_EVERY
      local dancer = dancers[turn % #dancers + 1]
      turn = turn + 1
      local wardrobe = dancer.who.wardrobe
      dancer.worn = dancer.worn % #wardrobe + 1
      dancer.character:setParts(wardrobe.slot, wardrobe[dancer.worn])
      rebuild(dancer, sign)
    end
  end)
  scene:addChild(stage)
  return stage
end

return characters
