/* The sample's notes, all in the notes folder "Field notes": three working
   notes (one in rich text) and the five notes of the composition
   "Monograph draft". Written as the notes window leaves them: Created_by
   "Sample", Date_created today, Note_type with its number from
   Global/note_type.txt, Categories in their stored form (blanks inside a
   name as "_", names separated by "; "), Parent_order the digits of the
   absolute Parent followed by those of Note_order. "Mills and weirs" sits
   below "The valley before drainage" in the notes tree. The keyword lookup
   rows (kw_n) come from the lookup rebuild that follows the scripts. */

INSERT INTO note (Title, Note, Keywords, Note_type, Note_type_ID, Parent, Note_order, Parent_order, Categories, Priority, Created_by, Date_created, Folder_ID, Folder, Deleted)
  SELECT 'Reading plan for the spring term',
         'Week 1: river names, with the essays on names that outlast their languages.
Week 2: word order and language contact.
Week 3: open session, each member brings one paper.
Meet in the small seminar room; bring the handouts on paper.',
         'reading group; planning', 'Reading Note', 1, -1, 1, 11, 'Linguistics', 'Normal', 'Sample', CURRENT_DATE,
         Folder_ID, Folder, ''
  FROM folder WHERE Folder = 'Field notes' AND Fld_type = 'Notes';
INSERT INTO note (Title, Note, Keywords, Note_type, Note_type_ID, Parent, Note_order, Parent_order, Categories, Priority, Created_by, Date_created, Folder_ID, Folder, Abstract, Deleted)
  SELECT 'Core descriptions, August 2022',
         '{\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}\pard\plain\f0\fs20 {\b Core W3} (oxbow 2, 3.2 m): fine dark and pale laminae, about 140 pairs, probably varves.\par\pard\plain\f0\fs20 {\b Core W5} (oxbow 4, 1.8 m): sand at 1.1 m, perhaps a flood layer.\par\pard\plain\f0\fs20 {\i Next:} count the laminae under the microscope and date the sand layer.\par}',
         'sediment cores; laminae; oxbow lakes', 'Evidence', 7, -1, 2, 12, 'Fieldwork; Freshwater', 'High', 'Sample', CURRENT_DATE,
         Folder_ID, Folder, 'What the two longest cores of the 2022 season show.', ''
  FROM folder WHERE Folder = 'Field notes' AND Fld_type = 'Notes';
INSERT INTO note (Title, Note, Keywords, Note_type, Note_type_ID, Parent, Note_order, Parent_order, Categories, Priority, Created_by, Date_created, Folder_ID, Folder, Deleted)
  SELECT 'Questions for the archive visit',
         'Are the sluice logbooks complete for the war years?
Who made the 1967 survey map, and are the field sheets kept?
Can the newspaper reports of 1955 be matched to the logbook levels?',
         'archives; sluice logbooks', 'Question', 5, -1, 3, 13, 'Archival_sources', 'Normal', 'Sample', CURRENT_DATE,
         Folder_ID, Folder, ''
  FROM folder WHERE Folder = 'Field notes' AND Fld_type = 'Notes';

INSERT INTO note (Title, Note, Keywords, Note_type, Note_type_ID, Parent, Note_order, Parent_order, Created_by, Date_created, Folder_ID, Folder, Status, Deleted)
  SELECT 'Introduction',
         'The valley has been drained, straightened and partly flooded again within one lifetime. This book follows those changes through the records people kept.',
         'drainage; memory', 'Book Chapter', 6, -1, 4, 14, 'Sample', CURRENT_DATE, Folder_ID, Folder, 'Draft', ''
  FROM folder WHERE Folder = 'Field notes' AND Fld_type = 'Notes';
INSERT INTO note (Title, Note, Keywords, Note_type, Note_type_ID, Parent, Note_order, Parent_order, Created_by, Date_created, Folder_ID, Folder, Status, Deleted)
  SELECT 'The valley before drainage',
         'Meadows flooded each spring; the mill ponds held water through the summer; roads kept to the terrace edge.',
         'floodplains; mill ponds', 'Book Chapter', 6, -1, 5, 15, 'Sample', CURRENT_DATE, Folder_ID, Folder, 'Draft', ''
  FROM folder WHERE Folder = 'Field notes' AND Fld_type = 'Notes';
INSERT INTO note (Title, Note, Keywords, Note_type, Note_type_ID, Parent, Note_order, Parent_order, Created_by, Date_created, Folder_ID, Folder, Status, Deleted)
  SELECT 'Mills and weirs',
         'Seven mills stood on the lower river in 1850; their weirs set the water level of the whole floodplain.',
         'mill ponds; weirs', 'Section', 6, n.Note_ID, 1, CAST(CAST(n.Note_ID AS CHAR(10)) + '1' AS INTEGER), 'Sample', CURRENT_DATE,
         f.Folder_ID, f.Folder, 'Outline', ''
  FROM note n, folder f WHERE n.Title = 'The valley before drainage' AND f.Folder = 'Field notes' AND f.Fld_type = 'Notes';
INSERT INTO note (Title, Note, Keywords, Note_type, Note_type_ID, Parent, Note_order, Parent_order, Created_by, Date_created, Folder_ID, Folder, Status, Deleted)
  SELECT 'After straightening',
         'The new channel was a third shorter. Floods came faster, and the meadows dried out within ten years.',
         'channel change', 'Book Chapter', 6, -1, 6, 16, 'Sample', CURRENT_DATE, Folder_ID, Folder, 'Outline', ''
  FROM folder WHERE Folder = 'Field notes' AND Fld_type = 'Notes';
INSERT INTO note (Title, Note, Keywords, Note_type, Note_type_ID, Parent, Note_order, Parent_order, Created_by, Date_created, Folder_ID, Folder, Status, Deleted)
  SELECT 'Conclusion',
         'What the records agree on, where they differ, and what the beavers are doing now.',
         '', 'Conclusion', 4, -1, 7, 17, 'Sample', CURRENT_DATE, Folder_ID, Folder, 'Not started', ''
  FROM folder WHERE Folder = 'Field notes' AND Fld_type = 'Notes';
