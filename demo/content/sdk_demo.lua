-- The publishing SDK against the dev server: start it in test mode, log in as a guest, then fetch
-- the cash products and the terms. Every answer comes through VornSDK.updateCallbacks, which a
-- node of this module drains each frame. What arrives is printed ("sdk: ...") and shown in a
-- panel at the top left: one bar per product (longer for more cash), and the panel turns green
-- when the terms have arrived. Failures print their codes and show in red: a bright bar for
-- the products, a dark red panel for the terms (or the start-up).
--
--   require('sdk_demo').start(scene)
--   require('sdk_demo').products   -- the product list once it has arrived (the text screen shows it)

local M = {}

local PANEL = {r = 60, g = 60, b = 72, a = 255}
local PANEL_TERMS = {r = 30, g = 150, b = 90, a = 255}
local PANEL_FAILED = {r = 110, g = 20, b = 30, a = 255}
local BAR_FAILED = {r = 255, g = 70, b = 70, a = 255}
local BARS = {
  {r = 250, g = 200, b = 40, a = 255},
  {r = 250, g = 130, b = 30, a = 255},
  {r = 230, g = 90, b = 180, a = 255},
  {r = 120, g = 180, b = 250, a = 255},
}
local PANEL_WIDTH, PANEL_HEIGHT, BAR_HEIGHT = 560, 96, 16

local panel

local function failure(what, show)
  return function(code, message, data)
    local details = ""
    if type(data) == "table" and next(data) ~= nil then
      local parts = {}
      for k, v in pairs(data) do parts[#parts + 1] = tostring(k) .. "=" .. tostring(v) end
      table.sort(parts)
      details = " (" .. table.concat(parts, ", ") .. ")"
    end
    print(string.format("sdk: %s failed: %s %s%s", what, tostring(code), tostring(message), details))
    if show then show() end
  end
end

local function bar(index, color, width)
  local b = LayerColor:create(color, width, BAR_HEIGHT)
  b:setPosition(16, PANEL_HEIGHT - 12 - index * (BAR_HEIGHT + 6))
  panel:addChild(b)
end

local function showProducts(answer)
  local products = type(answer) == "table" and type(answer.products) == "table" and answer.products or {}
  M.products = products
  local most, names = 1, {}
  for _, p in ipairs(products) do most = math.max(most, (tonumber(p.cash) or 0) + (tonumber(p.bonus) or 0)) end
  for i, p in ipairs(products) do
    local amount = (tonumber(p.cash) or 0) + (tonumber(p.bonus) or 0)
    names[#names + 1] = string.format("%s (%s, %s %s)", tostring(p.productid), tostring(p.name),
                                      tostring(p.price), tostring(p.currency))
    if i <= 3 then bar(i, BARS[(i - 1) % #BARS + 1], 40 + (PANEL_WIDTH - 72) * amount / most) end
  end
  print("sdk: products: " .. (#names > 0 and table.concat(names, ", ") or "none") ..
        " from the " .. tostring(answer and answer.store) .. " store")
end

local function showTerms(service, serviceLink, privacy, privacyLink)
  print("sdk: terms: " .. service .. " <" .. serviceLink .. ">")
  print("sdk: terms: privacy: " .. privacy .. " <" .. privacyLink .. ">")
  print("sdk: terms agreed: " .. tostring(VornSDK.agreeTerms() or VornSDK.isTermsAgreed()))
  panel:setColor(PANEL_TERMS)
end

local function fetch()
  VornSDK.getCashProducts(showProducts, failure("products", function() bar(1, BAR_FAILED, PANEL_WIDTH - 32) end))
  VornSDK.checkTerms(showTerms, failure("terms", function() panel:setColor(PANEL_FAILED) end))
end

function M.start(scene)
  local win = Director:getInstance():getWinSize()
  panel = LayerColor:create(PANEL, PANEL_WIDTH, PANEL_HEIGHT)
  panel:setPosition(16, win.height - PANEL_HEIGHT - 16)
  scene:addChild(panel, 10)

  local pump = Node:create()
  pump:scheduleUpdate(function() VornSDK.updateCallbacks() end)
  scene:addChild(pump)

  -- initSDK reads the client data; test mode after it sends requests to the client data's "devurl".
  if not VornSDK.initSDK() then
    print("sdk: initSDK failed")
    panel:setColor(PANEL_FAILED)
    return
  end
  VornSDK.setTestMode()

  local function loggedIn(userId, time, token, answer)
    print("sdk: logged in as guest " .. tostring(userId))
    fetch()
  end
  -- Products and terms need no session: they are fetched after a failed login too.
  local loginFailed = failure("login", fetch)
  if VornSDK.isEnableAutoLogin() then
    VornSDK.login(true, nil, loggedIn, loginFailed)
  else
    VornSDK.login(false, VornAuthInfo.setGuest(), loggedIn, loginFailed)
  end
end

return M
