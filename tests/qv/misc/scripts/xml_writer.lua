-- An XML document built by a script (out_path and bad_path come from the test).
assert(qv.misc.CXmlWriter(false) and qv.misc.CXmlWriter(true, false))
local w = qv.misc.CXmlWriter()
local root = qv.misc.CXmlElement(w, "root")
root.Attr("version", "1")
local item = qv.misc.CXmlElement(root, "item")
item.Attr("id", "5")
item.Attr("name", 'a "quoted" & <b>')
item.Flush()
item.Flush() -- a second Flush adds nothing
local group = qv.misc.CXmlElement(root, "group")
qv.misc.CXmlElement(group, "entry").Flush()
w.Write("text <&> \"q\" 'a'") -- wide text: escaped
w.Write("raw <b>", -1)         -- bytes: unchanged
w.Write("five", 100)           -- never more than the text holds
group.Flush()
root.Flush()
w.SaveToFile(out_path)
w.SaveToFile(bad_path)
-- The writer keeps its text after saving.
w.SaveToFile(out_path)
