-- The game's main script: run once in the state "main", after the start-up
-- pictures. It sets the pacing, makes sure a player profile exists, shows the
-- main menu and answers everything the game asks of the scripts: the window
-- handler tables named by the window templates (lua_overload_table) and the
-- hooks the game window calls by name.
--
-- Every dialog is a child window of the window it belongs to, never a nested
-- loop: the game window calls its hooks from inside its own update, and a
-- child window takes the input of its parent until it is closed.

-- The bonus scripts come first: they define the tables `bonus` and
-- `help_window`, which this script only completes.
qv.lua.CLua.GetLua("main").LoadScript("scripts/bonus.lua")

local app = qv.core.g_Application

local function log(level, text)
    qv.diag.LogA("script", level, text)
end

local function log_error(text)
    log(qv.diag.LogError, text)
end

if type(bonus) ~= "table" then
    log_error("scripts/bonus.lua did not define the table bonus: caught bonuses do nothing")
end
if type(help_window) ~= "table" then
    log_error("scripts/bonus.lua did not define the table help_window: the bonus help stays empty")
end
bonus = bonus or {}
help_window = help_window or {}

app.LimitFPS(60)

-- Texts come from the bindings as Lua strings or as string objects.
local function text_of(value)
    if value == nil then
        return ""
    end
    if type(value) == "string" then
        return value
    end
    return value.c_str()
end

-- A count with its noun: "1 gem", "5 gems".
local function counted(count, one, many)
    return tostring(count) .. " " .. (count == 1 and one or many)
end

local function id_of(widget)
    if widget == nil then
        return ""
    end
    return text_of(widget.GetId())
end

-- ---------------------------------------------------------------- windows

local function gui_settings()
    return app.GetSettings().GetChild("GUI", false)
end

local function gui_templates()
    return app.GetSettings().GetChild("GUITemplates", false)
end

-- Loads `window` from the template of that id; nil (logged) when the GUI
-- settings have no such window.
local function load_window(window, id)
    local element = gui_settings().GetChildByAttributeRef("window", "id", id, true)
    if element == nil then
        log_error('no window "' .. id .. '" in the GUI settings')
        return nil
    end
    window.Load(element, gui_templates())
    window.UpdateLayout()
    return window
end

-- The widget of that id anywhere in `window`, as the widget class given (nil
-- when missing or of another kind).
local function child(window, id, class)
    local found = window.GetWidget(id, true).get()
    if found == nil then
        return nil
    end
    return __cast(found, class)
end

local function set_label(window, id, text)
    local label = child(window, id, "qv.gui.CLabelWidget")
    if label then
        label.SetText(text)
    end
end

-- Disables the buttons that step back and forth through pages when there
-- is nothing before or after the page shown.
local function enable_steps(window, previous_id, next_id, at_first, at_last)
    local previous = child(window, previous_id, "qv.gui.CButtonWidget")
    local next = child(window, next_id, "qv.gui.CButtonWidget")
    if previous then
        previous.DisableButton(at_first)
    end
    if next then
        next.DisableButton(at_last)
    end
end

local function has_dialog(window)
    return window.GetChildWindow().get() ~= nil
end

-- The main menu on show (nil while a game is played).
local shown_menu = nil

-- The menu's pieces hidden while a dialog is over it, by their place among
-- the menu's children.
local covered_pieces = {}

local function each_piece(menu, fn)
    local it = menu.GetWidgets()
    local place = 0
    while not it.IsEnd() do
        place = place + 1
        local piece = it.Get().get()
        if piece then
            fn(place, piece)
        end
        it.Next()
    end
end

local function is_hidden(widget)
    return math.floor(widget.GetFlags() / qv.gui.CBaseWidget.FlagHidden) % 2 == 1
end

-- The menu's background fills it; its pieces are smaller.
local function is_background(menu, widget)
    local whole, size = menu.GetSize(), widget.GetSize()
    return size.X >= whole.X and size.Y >= whole.Y
end

-- While a dialog is open over the main menu, none of the menu's own pieces
-- (its title, greeting and buttons) shows: every dialog stands over the
-- menu's background alone, whatever its size. They come back as the last
-- dialog over the menu closes; a piece the menu hid itself stays hidden.
local function cover_menu_pieces(menu)
    if menu == nil then
        return
    end
    local hidden = qv.gui.CBaseWidget.FlagHidden
    if has_dialog(menu) then
        each_piece(menu, function(place, piece)
            if not is_hidden(piece) and not is_background(menu, piece) then
                piece.AddFlags(hidden)
                covered_pieces[place] = true
            end
        end)
    elseif next(covered_pieces) ~= nil then
        each_piece(menu, function(place, piece)
            if covered_pieces[place] then
                piece.RemFlags(hidden)
            end
        end)
        covered_pieces = {}
    end
end

-- Shows the window template `id` centred over `parent` as its child window.
-- Return and Escape reach the dialog's handler as "key_down_enter" and
-- "key_down_escape".
local function show_dialog(id, parent, window)
    window = window or kd.COnKeyDownWindow()
    if not load_window(window, id) then
        return nil
    end
    local outer, inner = parent.GetSize(), window.GetSize()
    window.SetOffset(math.floor((outer.X - inner.X) * 0.5), math.floor((outer.Y - inner.Y) * 0.5))
    parent.AddChildWindow(window)
    cover_menu_pieces(shown_menu)
    return window
end

-- Closes a dialog shown by show_dialog and gives back the window it was over.
local function close_dialog(window)
    local parent = window.GetParentWindow()
    if parent then
        parent.RemoveChildWindow()
    end
    cover_menu_pieces(shown_menu)
    return parent
end

-- The button id of a "pressed" action; Return counts as "ok" and Escape as
-- "cancel", so every dialog can be answered from the keyboard.
local function pressed(action, sender)
    if action == "pressed" then
        return id_of(sender)
    end
    if action == "key_down_enter" then
        return "ok"
    end
    if action == "key_down_escape" then
        return "cancel"
    end
    return nil
end

-- ---------------------------------------------------------------- message box

message_box = {}

-- What the open message box does when it is answered (nil: just close).
local message_box_answered = nil

-- Shows a message over `parent`, in `window` when given; `answered(ok)` runs
-- once it is closed.
local function show_message(parent, title, text, answered, window)
    window = show_dialog("message_box", parent, window)
    if not window then
        if answered then
            answered(true)
        end
        return nil
    end
    set_label(window, "title_label", title)
    set_label(window, "message_label", text)
    message_box_answered = answered
    return window
end

function message_box.OnChildAction(win, action, sender)
    local button = pressed(action, sender)
    if button ~= "ok" and button ~= "cancel" then
        return
    end
    local answered = message_box_answered
    message_box_answered = nil
    close_dialog(win)
    if answered then
        answered(button == "ok")
    end
end

-- Return and Escape answer every message box, also the screen-mode question,
-- which is a window of its own kind with no key handling.
function message_box.OnKeyDown(win, key, state, extra, broadcast)
    if key == qv.gui.QV_RETURN then
        message_box.OnChildAction(win, "key_down_enter", nil)
        return true
    end
    if key == qv.gui.QV_ESC then
        message_box.OnChildAction(win, "key_down_escape", nil)
        return true
    end
    return win.SuperOnKeyDown(key, state, extra, broadcast)
end

-- ---------------------------------------------------------------- players

local function profiles()
    return kd.g_ProfileManager.Instance()
end

local function options()
    return kd.g_GameOptions.Instance()
end

local function current_player_name()
    local profile = profiles().GetCurrentProfile()
    if profile == nil then
        return ""
    end
    return text_of(profile.GetName())
end

local function show_welcome(menu)
    local name = current_player_name()
    if name == "" then
        set_label(menu, "welcome_label", "")
    else
        set_label(menu, "welcome_label", "Welcome, " .. name .. "!")
    end
end

local function find_profile(name)
    local pm = profiles()
    for i = 0, pm.EnumProfiles() - 1 do
        local profile = pm.GetProfile(i)
        if profile and text_of(profile.GetName()) == name then
            return profile
        end
    end
    return nil
end

-- Selects the player of that name, making the profile when there is none.
local function choose_player(name)
    local pm = profiles()
    if find_profile(name) then
        pm.SetCurrentProfile(name)
    else
        pm.CreateProfile(name, true)
    end
    pm.Save()
    options().ApplyOptionsChanges()
    if shown_menu then
        show_welcome(shown_menu)
    end
end

profile_window = {}

-- The symbols a player's name may not hold: the game's excluded symbols but
-- the space, since a name may have several words.
local name_symbols = {}
for _, code in ipairs({ 0xA7, 0x2213, 0xB1, 0x2116 }) do
    name_symbols[code] = true
end
for symbol in ("`?!/@#$%^&*().,<>[]{}-_+|\\=~;:'\""):gmatch(".") do
    name_symbols[symbol:byte()] = true
end

-- The name field has the focus as the dialog opens, so the first key a
-- player types goes into it; the name shown is selected, and typing
-- replaces it.
local function open_profile_window(parent)
    local window = show_dialog("profile_window", parent)
    if not window then
        return nil
    end
    local edit = child(window, "profile_name_edit", "qv.gui.CEditWidget")
    if edit then
        local name = current_player_name()
        edit.SetText(name)
        window.SetChildFocused(edit)
        -- Bytes count at least the characters; the field clamps the end.
        edit.SelectText(0, #name)
    end
    return window
end

function profile_window.OnChar(win, character, state, extra, broadcast)
    if name_symbols[character] then
        return false
    end
    return win.SuperOnChar(character, state, extra, broadcast)
end

function profile_window.OnChildAction(win, action, sender)
    local button = pressed(action, sender)
    if button == "ok" then
        local edit = child(win, "profile_name_edit", "qv.gui.CEditWidget")
        local name = edit and text_of(kd.replace_bad_profile_symbols(edit.GetText())) or ""
        name = name:gsub("^%s+", ""):gsub("%s+$", "")
        if name == "" then
            return -- a player needs a name: the window stays
        end
        close_dialog(win)
        choose_player(name)
    elseif button == "cancel" then
        close_dialog(win)
        -- Nobody may play without a profile: the first start keeps a default one.
        if profiles().EnumProfiles() == 0 then
            choose_player("Player")
        end
    end
end

-- ---------------------------------------------------------------- options

options_window = {}

local function slider_value(window, id, range)
    local fixed = child(window, id, "kd.CFixedSliderWidget")
    if fixed then
        return fixed.GetValue()
    end
    local slider = child(window, id, "qv.gui.CSliderWidget")
    if slider then
        return math.floor(slider.GetValue() * range + 0.5)
    end
    return nil
end

local function set_slider(window, id, value, range)
    local fixed = child(window, id, "kd.CFixedSliderWidget")
    if fixed then
        fixed.SetValue(value, false)
        return
    end
    local slider = child(window, id, "qv.gui.CSliderWidget")
    if slider then
        slider.SetValue(value / range, false)
    end
end

local function open_options(parent)
    local window = show_dialog("kd_options", parent)
    if not window then
        return nil
    end
    local o = options()
    set_slider(window, "sound_volume_slider", o.GetSoundVolume(), 100)
    set_slider(window, "music_volume_slider", o.GetMusicVolume(), 100)
    set_slider(window, "graph_quality_slider", o.GetGraphQuality(), 2)
    local full = child(window, "full_screen_checkbox", "qv.gui.CCheckboxWidget")
    if full then
        full.Check(o.GetFullScreenMode(), false)
    end
    return window
end

-- Puts the window's volumes into the options and lets them be heard.
local function take_volumes(window)
    local o = options()
    local sound = slider_value(window, "sound_volume_slider", 100)
    local music = slider_value(window, "music_volume_slider", 100)
    if sound then
        o.SetSoundVolume(sound)
    end
    if music then
        o.SetMusicVolume(music)
    end
    o.ApplyMusicChanges()
end

local function keep_options()
    local o = options()
    o.UpdateLocalSettings()
    o.Save()
end


-- A new screen mode is kept only once the player confirms it: without an
-- answer in time (the dialog calls options_window.revert_resolution) or with
-- a no, the old mode comes back. The other options are kept either way. The
-- old mode is remembered here: the application stores a mode as soon as it
-- changes, so the options' own saved copy is the new one by then.
local previous_full_screen = nil
-- How long the player has to confirm a new screen mode, ms.
local screen_mode_time_out = 15000
-- While the question is open: the application time (ms) its answer is due.
-- Every way the question ends clears it, the time-out too, or every later
-- message box would show the question's count-down in place of its text.
local screen_mode_due = nil

local function revert_screen_mode()
    local o = options()
    if previous_full_screen ~= nil then
        o.SetFullScreenMode(previous_full_screen)
        previous_full_screen = nil
        o.ApplyOptionsChanges()
    end
    keep_options()
end

function options_window.revert_resolution(dialog)
    message_box_answered = nil
    screen_mode_due = nil
    if dialog then
        close_dialog(dialog)
    end
    revert_screen_mode()
end

local function screen_mode_question(ms_left)
    local seconds = math.max(0, math.ceil(ms_left / 1000))
    return "Keep this screen mode? The old one comes back in " .. seconds
        .. (seconds == 1 and " second." or " seconds.")
end

local function app_time()
    return app.GetTimeManager().GetAppTime()
end

local function confirm_screen_mode(parent)
    screen_mode_due = app_time() + screen_mode_time_out
    show_message(parent, "Screen mode", screen_mode_question(screen_mode_time_out),
        function(ok)
            screen_mode_due = nil
            if ok then
                previous_full_screen = nil
                keep_options()
            else
                revert_screen_mode()
            end
        end, kd.CResolutionApplyDialog("options_window.revert_resolution", screen_mode_time_out))
end

-- The screen-mode question counts down the seconds it has left.
function message_box.DoUpdate(win)
    if screen_mode_due then
        set_label(win, "message_label", screen_mode_question(screen_mode_due - app_time()))
    end
end

function options_window.OnChildAction(win, action, sender)
    local id = id_of(sender)
    if action == "value_changed" and (id == "sound_volume_slider" or id == "music_volume_slider") then
        take_volumes(win)
        return
    end
    local button = pressed(action, sender)
    local o = options()
    if button == "ok" then
        take_volumes(win)
        local quality = slider_value(win, "graph_quality_slider", 2)
        if quality then
            o.SetGraphQuality(quality)
        end
        -- Each mode keeps its own stored size: only the switch changes.
        local full = child(win, "full_screen_checkbox", "qv.gui.CCheckboxWidget")
        local mode_changed = full ~= nil and full.IsChecked() ~= o.GetFullScreenMode()
        if mode_changed then
            previous_full_screen = o.GetFullScreenMode()
            o.SetFullScreenMode(full.IsChecked())
        end
        o.ApplyOptionsChanges()
        -- A mode that cannot be set is not kept: the options hold the mode
        -- still in use, and there is nothing to confirm.
        if mode_changed and o.GetFullScreenMode() ~= full.IsChecked() then
            mode_changed = false
            previous_full_screen = nil
        end
        local parent = close_dialog(win)
        if mode_changed and parent then
            confirm_screen_mode(parent)
        else
            keep_options()
        end
    elseif button == "cancel" then
        close_dialog(win)
        o.RestoreOptions()
    end
end

-- ---------------------------------------------------------------- records

records_window = {}

-- The difficulties in their order, each with the id its records and saved
-- games are kept under and the string of its name.
local function difficulties()
    local d = kd.CDifficulty
    return {
        { level = d.DifficultyEasy, id = "Easy", text = 237 },
        { level = d.DifficultyNormal, id = "Normal", text = 238 },
        { level = d.DifficultyHard, id = "Hard", text = 239 },
        { level = d.DifficultyExpert, id = "Expert", text = 240 },
    }
end

-- The place of a difficulty level in difficulties(); nil for an unknown one.
local function difficulty_index(level)
    for i, entry in ipairs(difficulties()) do
        if entry.level == level then
            return i
        end
    end
    return nil
end

local function difficulty_id()
    local i = difficulty_index(kd.g_Difficulty.Instance().GetDifficultyLevel())
    return i and difficulties()[i].id or "Normal"
end

local function difficulty_name(level)
    local i = difficulty_index(level)
    return i and text_of(qv.misc.g_StringTable.Instance().GetString(difficulties()[i].text)) or tostring(level)
end

-- Records are kept per difficulty: the dialog shows one difficulty's table,
-- named above it, and the player steps through the others. It opens on the
-- difficulty set.
local records_shown = 2

local function fill_records(window)
    local all = difficulties()
    local entry = all[records_shown]
    set_label(window, "records_difficulty", difficulty_name(entry.level))
    local it = kd.g_RecordTable.Instance().GetRecords("Local", entry.id)
    for row = 1, 10 do
        local name, score, gems = "", "", ""
        if not it.IsEnd() then
            local r = it.Get()
            name, score, gems = text_of(r.Name), tostring(r.Score), tostring(r.Gems)
            it.Next()
        end
        set_label(window, "record_name_" .. row, name)
        set_label(window, "record_score_" .. row, score)
        set_label(window, "record_gems_" .. row, gems)
    end
    enable_steps(window, "previous_difficulty", "next_difficulty", records_shown == 1, records_shown == #all)
end

local function open_records(parent)
    local window = show_dialog("records_window", parent)
    if not window then
        return nil
    end
    records_shown = difficulty_index(kd.g_Difficulty.Instance().GetDifficultyLevel()) or 2
    fill_records(window)
    return window
end

function records_window.OnChildAction(win, action, sender)
    local button = pressed(action, sender)
    if button == "back" or button == "ok" or button == "cancel" then
        close_dialog(win)
    elseif button == "previous_difficulty" or button == "next_difficulty" then
        local step = button == "next_difficulty" and 1 or -1
        records_shown = math.max(1, math.min(#difficulties(), records_shown + step))
        fill_records(win)
    end
end

-- ---------------------------------------------------------------- play

main_menu = {}
game = game or {}
game_window = {}

local show_main_menu

-- Where the player left the campaign on this difficulty: level, score, gems
-- and lives to start with; a new game when the last one was won or lost.
local function starting_point(campaign, guid, difficulty)
    local profile = profiles().GetCurrentProfile()
    local info = profile and profile.GetCampaignByGUID(guid)
    local saved = info and info.GetDifficultyLevel(difficulty)
    if saved and saved.LifesCount >= 0 and saved.CurrentLevel >= 0 and saved.CurrentLevel < campaign.EnumLevels()
        and (saved.CurrentLevel > 0 or saved.PointNumber > 0 or saved.LifesCount > 0) then
        return saved.CurrentLevel, saved.PointNumber, saved.GemsColected, saved.LifesCount
    end
    return 0, 0, 0, 3
end

-- Starts the campaign of that GUID at the difficulty set, where the player
-- left it on that difficulty.
local function play_campaign(menu, guid)
    local campaign = kd.le.g_Campaigns.Instance().GetCampaignByGUID(guid)
    if campaign == nil then
        show_message(menu, "No campaign", "The campaign chosen is no longer there.")
        return
    end
    local level, score, gems, lives = starting_point(campaign, guid, difficulty_id())
    log(qv.diag.LogInfo, 'playing campaign "' .. text_of(campaign.GetId()) .. '" from level ' .. (level + 1) ..
        " on " .. difficulty_name(kd.g_Difficulty.Instance().GetDifficultyLevel()))
    local window = kd.CGameWindow()
    shown_menu = nil
    app.SetMainWindow(window)
    kd.g_MusicPlayer.Instance().PlayFromSetting("game")
    window.InitGame(guid, level, score, gems, lives)
end

-- ---------------------------------------------------------------- campaigns

-- Besides the stock campaigns the player may put campaign files ("*.tpk") in
-- the campaign folder of their language folder (where the game keeps their
-- profiles): "<application data>/<lang>/properties/campaigns". Each new file
-- joins the campaign list when a game is about to start. A file that cannot
-- be played is refused with a log line (once, until the file changes) and
-- left out; the list keeps what it had.

local function string_of(id)
    return text_of(qv.misc.g_StringTable.Instance().GetString(id))
end

-- The player's campaign folder, or nil when the game keeps no player folder.
local function user_campaign_folder()
    local settings = app.GetSettings().GetChild("game", false).GetChild("settings", false)
    local lang = text_of(settings.GetValue("lang"))
    if lang == "" or lang == "." or lang == ".." or lang:find("[/\\]") then
        return nil
    end
    return text_of(app.GetAppDataFolder()) .. "/" .. lang .. "/properties/campaigns"
end

-- Files refused, with the modification time they were refused at.
local refused_campaign_files = {}

local function why_not_playable(campaign, path, listed)
    if not campaign.Load(path, false) then
        return "it is not a campaign container or its header is damaged"
    end
    if campaign.EnumLevels() == 0 then
        return "it has no levels"
    end
    local twin = listed[text_of(campaign.GetGUIDStr())]
    if twin then
        return 'it has the GUID of the campaign "' .. twin .. '" listed already'
    end
    return nil
end

local function add_user_campaigns()
    local folder = user_campaign_folder()
    if folder == nil or lfs.attributes(folder, "mode") ~= "directory" then
        return
    end
    local list = kd.le.g_Campaigns.Instance()
    local paths, guids = {}, {}
    for i = 0, list.EnumCampaigns() - 1 do
        local campaign = list.GetCampaign(i)
        paths[text_of(campaign.GetFilePath())] = true
        guids[text_of(campaign.GetGUIDStr())] = text_of(campaign.GetId())
    end
    local ok, names = pcall(function()
        local found = {}
        for name in lfs.dir(folder) do
            if name:sub(-4):lower() == ".tpk" then
                found[#found + 1] = name
            end
        end
        return found
    end)
    if not ok then
        log_error("the campaign folder " .. folder .. " cannot be read: " .. tostring(names))
        return
    end
    table.sort(names)
    for _, name in ipairs(names) do
        local path = folder .. "/" .. name
        local changed = lfs.attributes(path, "modification")
        if not paths[path] and refused_campaign_files[path] ~= changed then
            local campaign = kd.le.CCampaign()
            local problem = "it is not a file"
            if lfs.attributes(path, "mode") == "file" then
                problem = why_not_playable(campaign, path, guids)
            end
            if problem then
                refused_campaign_files[path] = changed
                log_error("campaign file " .. path .. " is not listed: " .. problem)
            else
                list.AddCampaign(campaign, false)
                guids[text_of(campaign.GetGUIDStr())] = text_of(campaign.GetId())
                log(qv.diag.LogInfo, 'campaign "' .. text_of(campaign.GetId()) .. '" listed from ' .. path)
            end
        end
    end
end

local function is_user_campaign(campaign)
    local folder = user_campaign_folder()
    local path = text_of(campaign.GetFilePath())
    return folder ~= nil and path:sub(1, #folder + 1) == folder .. "/"
end

-- The choice: one card per campaign with its first level's thumbnail, its
-- name, its size and whose it is, three cards a page.
campaign_window = {}

local campaign_cards = 3
local campaign_page = 0

local function show_widget(widget, shown)
    if widget == nil then
        return
    end
    if shown then
        widget.RemFlags(qv.gui.CBaseWidget.FlagHidden)
    else
        widget.AddFlags(qv.gui.CBaseWidget.FlagHidden)
    end
end

local function fill_campaign_window(window)
    local list = kd.le.g_Campaigns.Instance()
    local count = list.EnumCampaigns()
    local pages = math.max(1, math.ceil(count / campaign_cards))
    campaign_page = math.max(0, math.min(campaign_page, pages - 1))
    for slot = 1, campaign_cards do
        local index = campaign_page * campaign_cards + slot - 1
        local campaign = index < count and list.GetCampaign(index) or nil
        show_widget(window.GetWidget("campaign_card_" .. slot, true).get(), campaign ~= nil)
        if campaign then
            local levels = campaign.EnumLevels()
            set_label(window, "campaign_name_" .. slot, text_of(campaign.GetId()))
            set_label(window, "campaign_levels_" .. slot,
                levels == 1 and string_of(132) or string.format(string_of(131), levels))
            set_label(window, "campaign_kind_" .. slot, string_of(is_user_campaign(campaign) and 134 or 133))
            local thumbnail = child(window, "campaign_thumbnail_" .. slot, "qv.gui.CImageWidget")
            if thumbnail then
                campaign.LoadLevelsThumbnails()
                thumbnail.SetImage(qv.graphics.CImage(campaign.GetLevelThumbnail(0)))
            end
        end
    end
    show_widget(window.GetWidget("previous_page", true).get(), pages > 1)
    show_widget(window.GetWidget("next_page", true).get(), pages > 1)
    enable_steps(window, "previous_page", "next_page", campaign_page == 0, campaign_page >= pages - 1)
    set_label(window, "page_label", pages > 1 and string.format("%i / %i", campaign_page + 1, pages) or "")
end

local function start_game(menu)
    if profiles().GetCurrentProfile() == nil then
        open_profile_window(menu)
        return
    end
    add_user_campaigns()
    if kd.le.g_Campaigns.Instance().EnumCampaigns() == 0 then
        show_message(menu, "No campaign", "The game has no campaign to play.")
        return
    end
    campaign_page = 0
    local window = show_dialog("campaign_window", menu)
    if window then
        fill_campaign_window(window)
    end
end

-- The campaign chosen, while the difficulty window asks for the difficulty.
local chosen_campaign = nil

function campaign_window.OnChildAction(win, action, sender)
    if has_dialog(win) then
        return
    end
    local button = pressed(action, sender)
    if button == nil then
        return
    end
    if button == "cancel" then
        close_dialog(win)
    elseif button == "previous_page" or button == "next_page" then
        campaign_page = campaign_page + (button == "next_page" and 1 or -1)
        fill_campaign_window(win)
    else
        local slot = tonumber(button:match("^campaign_play_(%d+)$") or "")
        local campaign = slot and kd.le.g_Campaigns.Instance().GetCampaign(campaign_page * campaign_cards + slot - 1)
        if campaign then
            chosen_campaign = text_of(campaign.GetGUIDStr())
            show_dialog("difficulty_window", win)
        end
    end
end

function main_menu.OnChildAction(win, action, sender)
    if action ~= "pressed" or kd.IsAppLocked() or has_dialog(win) then
        return
    end
    local id = id_of(sender)
    if id == "play" then
        start_game(win)
    elseif id == "options" then
        open_options(win)
    elseif id == "records" then
        open_records(win)
    elseif id == "change_player_button" then
        open_profile_window(win)
    elseif id == "exit" then
        app.Stop()
    end
end

-- A game window goes once neither the application nor a script holds it; the
-- menu's first update comes after the application let go of it, and a full
-- collection then lets go of the scripts' last references.
local collect_left_windows = false

-- The menu shows its greeting and player button again at every move of the
-- pointer; under a dialog they are hidden again at once.
function main_menu.OnMouseMove(win, point, state, broadcast)
    local handled = win.SuperOnMouseMove(point, state, broadcast)
    cover_menu_pieces(win)
    return handled
end

function main_menu.DoUpdate(win)
    if collect_left_windows then
        collect_left_windows = false
        collectgarbage("collect")
    end
end

-- Replaces whatever is shown by the main menu. A game window goes with its
-- last reference, and as it goes it enters the player's score in the records.
show_main_menu = function()
    local menu = kd.CMainMenu()
    if not load_window(menu, "main_menu") then
        return nil
    end
    app.SetMainWindow(menu)
    shown_menu = menu
    covered_pieces = {}
    collect_left_windows = true
    kd.g_MusicPlayer.Instance().PlayFromSetting("menu")
    show_welcome(menu)
    return menu
end

-- Ends the game of that game window and shows the main menu. A window with a
-- menu or message over it holds a pause of the game's clock, and the window
-- does not give it back as it goes: without this every later game would
-- stand still. The new main window takes over before the game window runs
-- again, so no more play happens.
local function leave_game(window)
    if window then
        window.PauseGame(false)
    end
    qv.gui.g_Cursor.Instance().HideCursor(false)
    show_main_menu()
end

-- Once per second of play: nothing of this game changes by the second.
function game.update()
end

-- ---------------------------------------------------------------- game window hooks

pause_menu = {}

-- Closes a dialog over the game window and lets play run on.
local function resume(dialog)
    local parent = close_dialog(dialog)
    local window = parent and kd.ConvertToGameWindow(parent)
    if window then
        window.PauseGame(false)
    end
end

function pause_menu.OnChildAction(win, action, sender)
    local dialog = win.GetChildWindow().get()
    if dialog then
        -- The game window hands Return and Escape to the pause menu only:
        -- they belong to the dialog open over it.
        if action == "key_down_enter" or action == "key_down_escape" then
            dialog.OnChildAction(action, nil)
        end
        return
    end
    if action == "key_down_escape" or action == "mouse_right_click" then
        resume(win)
        return
    end
    local button = pressed(action, sender)
    if button == "continue" then
        resume(win)
    elseif button == "options" then
        open_options(win)
    elseif button == "to_menu" then
        leave_game(kd.ConvertToGameWindow(close_dialog(win)))
    end
end

-- Escape, a right click or a lost focus; the game window has paused play.
function game_window.start_game_menu_script(win)
    if not has_dialog(win) and not show_dialog("pause_menu", win) then
        win.PauseGame(false)
    end
end

function game_window.win_game_script(win, name, gems, score)
    local who = text_of(name)
    if who == "" then
        who = "You"
    end
    show_message(win, "Congratulations!",
        who .. " finished the campaign with " .. counted(score, "point", "points") .. " and "
            .. counted(gems, "gem", "gems") .. ".",
        function()
            leave_game(win)
        end)
end

function game_window.lose_game_script(win)
    show_message(win, "Game over", "No lives left. Better luck next time!", function()
        leave_game(win)
    end)
end

difficulty_window = {}

function game_window.start_dificulty_menu_script(win)
    if not has_dialog(win) and not show_dialog("difficulty_window", win) then
        win.PauseGame(false)
    end
end

-- The same window asks for the difficulty before a game (over the campaign
-- choice: Cancel goes back to it) and once during play (over the game
-- window: Cancel keeps the difficulty). Return takes the normal level.
function difficulty_window.OnChildAction(win, action, sender)
    local d = kd.CDifficulty
    local levels = { easy = d.DifficultyEasy, normal = d.DifficultyNormal, hard = d.DifficultyHard,
                     expert = d.DifficultyExpert, ok = d.DifficultyNormal }
    local button = pressed(action, sender)
    if button == nil or (levels[button] == nil and button ~= "cancel") then
        return
    end
    local parent = win.GetParentWindow()
    if parent and kd.ConvertToGameWindow(parent) then
        if levels[button] then
            kd.g_Difficulty.Instance().SetDifficultyLevel(levels[button])
        end
        resume(win)
        return
    end
    close_dialog(win)
    if button == "cancel" then
        return
    end
    kd.g_Difficulty.Instance().SetDifficultyLevel(levels[button])
    local guid = chosen_campaign
    chosen_campaign = nil
    local menu = parent and close_dialog(parent)
    if guid and menu then
        play_campaign(menu, guid)
    end
end

-- Play-test hooks: this game collects no ratings and sends no statistics.
function game_window.level_rating(win)
end

function game_window.need_send_statistics(win)
end

function game_window.save_statistics()
end

-- ---------------------------------------------------------------- start

local function start()
    local pm = profiles()
    if pm.EnumProfiles() > 0 and pm.GetCurrentProfile() == nil then
        pm.SetCurrentProfile(0)
    end
    options().ApplyOptionsChanges()
    local menu = show_main_menu()
    if menu and pm.EnumProfiles() == 0 then
        open_profile_window(menu)
    end
end

start()

-- Tests and tools wait for this line.
log(qv.diag.LogInfo, "scripts/main.lua ran")
