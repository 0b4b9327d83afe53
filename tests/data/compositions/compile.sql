/* Run after fixture.sql for the compile's tests: notes of Field Guide with
   rich text the compile must carry (bold runs, a list, a table), an
   abstract, misc text and categories, keywords with a colon and a trailing
   "; ", a note whose text holds "%%% $$$ ^^^", a kept format on one outline
   row, and links from Intro to every kind of record. README.md lists the
   rows; one statement per line. */
UPDATE note SET Note = '{\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}{\*\listtable{\list\listtemplateid1{\listlevel\levelnfc23\levelstartat1{\leveltext\''01\u8226 ?;}{\levelnumbers;}}\listid1}}{\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}}\pard\plain The {\b rivers} of the plain.\par\pard\ls1\plain First bank\par\pard\ls1\plain Second bank\par}', Abstract = 'Where the rivers run.', Note_misc = '{\rtf1\ansi Misc of the intro.\par}', Categories = 'Delta', Created_by = 'Ann' WHERE Title = 'Intro';
UPDATE note SET Note = '{\rtf1\ansi\trowd\trgaph100\cellx2000\cellx4000\pard\intbl Depth\cell\pard\intbl Width\cell\row\pard What the guide covers.\par}' WHERE Title = 'Scope';
UPDATE note SET Note = '{\rtf1\ansi Costs %%% $$$ ^^^ of the samples.\par}', Keywords = 'Costs' WHERE Title = 'Methods';
UPDATE note SET Keywords = 'Art: Modern; Rivers; ' WHERE Title = 'Results';
UPDATE link_rec SET Preserve_fmt = 'T' WHERE Link_relationship = 'Outline' AND Link_from = 'Folder' AND Link_from_ID = 11 AND Link_to_rec = 'Scope';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Exclude_exp, Deleted) VALUES ('Note', 1, 'Intro', 'Note', 3, 'Scope', 'Related', '', -1, NULL, '', '');
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Exclude_exp, Deleted) VALUES ('Note', 1, 'Intro', 'Task', 4, 'Field trip', 'Related', '', -1, NULL, '', '');
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Exclude_exp, Deleted) VALUES ('Note', 1, 'Intro', 'Chart', 5, 'River map', 'Related', '', -1, NULL, '', '');
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Exclude_exp, Deleted, Link_to_tag) VALUES ('Note', 1, 'Intro', 'Folder', 11, 'Field Guide', 'Related', '', -1, NULL, '', '', 7);
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Exclude_exp, Deleted) VALUES ('Note', 1, 'Intro', 'Web', 0, 'https://example.org/rivers', 'Related', '', -1, NULL, '', '');
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Exclude_exp, Deleted) VALUES ('Note', 1, 'Intro', 'File', 0, 'maps/delta.pdf', 'Related', '', -1, NULL, '', '');
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Exclude_exp, Deleted) VALUES ('Note', 1, 'Intro', 'Task', 6, 'Old trip', 'Related', '', -1, NULL, '', 'T');
