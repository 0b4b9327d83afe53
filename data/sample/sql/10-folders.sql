/* The sample's folders, made before the references are imported into them.

   Every row is written as the folder commands and the record rules leave
   it: Created_by "Sample", Date_created today, Fld_type and Fld_type_ID of
   the module, Fld_search empty for a folder, "L" for a collection and a
   composition, "T" for a smart collection, and Parent_order the digits of
   the absolute Parent followed by those of Fld_order. Parents are found by
   name, never by a guessed Folder_ID.

   References (root)
     Thesis                  folder tree, two levels below it
       Literature review
         Classic studies
         Recent work
       Methods
         Field work
         Archives
       Sources
     Reading group           hidden from web publishing
     Favourites              collection
     Since 2000              smart collection
   Notes (root)
     Field notes
   Tasks (root)
     Thesis tasks
   Categories (root)
     Subject headings
   Monograph draft           composition (top level, after Places) */

INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Created_by, Date_created, Fld_order, Parent_order, Description, Fld_mark, Deleted)
  SELECT 'Thesis', Folder_ID, 0, 'References', '', 'Sample', CURRENT_DATE, 1, CAST(CAST(Folder_ID AS CHAR(10)) + '1' AS INTEGER),
         'Everything read for the thesis, by chapter.', 'G', ''
  FROM folder WHERE Folder = 'References' AND Parent = -1;
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Created_by, Date_created, Fld_order, Parent_order, Description, Deleted)
  SELECT 'Reading group', Folder_ID, 0, 'References', '', 'Sample', CURRENT_DATE, 2, CAST(CAST(Folder_ID AS CHAR(10)) + '2' AS INTEGER),
         'Books and papers of the language reading group.', ''
  FROM folder WHERE Folder = 'References' AND Parent = -1;
UPDATE folder SET Web_post_hide = 'T' WHERE Folder = 'Reading group' AND Fld_type = 'References';
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Created_by, Date_created, Fld_order, Parent_order, Description, Fld_mark, Deleted)
  SELECT 'Favourites', Folder_ID, 0, 'References', 'L', 'Sample', CURRENT_DATE, 3, CAST(CAST(Folder_ID AS CHAR(10)) + '3' AS INTEGER),
         'A collection of the references to cite first.', 'Y', ''
  FROM folder WHERE Folder = 'References' AND Parent = -1;
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Created_by, Date_created, Fld_order, Parent_order, Description, Fld_sql, Deleted)
  SELECT 'Since 2000', Folder_ID, 0, 'References', 'T', 'Sample', CURRENT_DATE, 4, CAST(CAST(Folder_ID AS CHAR(10)) + '4' AS INTEGER),
         'References published in 2000 or later, newest first.',
         'SELECT * FROM bib WHERE Year_pub >= 2000 ORDER BY Year_pub DESC, Title', ''
  FROM folder WHERE Folder = 'References' AND Parent = -1;

INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Created_by, Date_created, Fld_order, Parent_order, Deleted)
  SELECT 'Literature review', Folder_ID, 0, 'References', '', 'Sample', CURRENT_DATE, 1, CAST(CAST(Folder_ID AS CHAR(10)) + '1' AS INTEGER), ''
  FROM folder WHERE Folder = 'Thesis' AND Fld_type = 'References';
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Created_by, Date_created, Fld_order, Parent_order, Deleted)
  SELECT 'Methods', Folder_ID, 0, 'References', '', 'Sample', CURRENT_DATE, 2, CAST(CAST(Folder_ID AS CHAR(10)) + '2' AS INTEGER), ''
  FROM folder WHERE Folder = 'Thesis' AND Fld_type = 'References';
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Created_by, Date_created, Fld_order, Parent_order, Description, Deleted)
  SELECT 'Sources', Folder_ID, 0, 'References', '', 'Sample', CURRENT_DATE, 3, CAST(CAST(Folder_ID AS CHAR(10)) + '3' AS INTEGER),
         'Works in German, French, Spanish, Polish, Greek, Russian and Japanese.', ''
  FROM folder WHERE Folder = 'Thesis' AND Fld_type = 'References';

INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Created_by, Date_created, Fld_order, Parent_order, Deleted)
  SELECT 'Classic studies', Folder_ID, 0, 'References', '', 'Sample', CURRENT_DATE, 1, CAST(CAST(Folder_ID AS CHAR(10)) + '1' AS INTEGER), ''
  FROM folder WHERE Folder = 'Literature review' AND Fld_type = 'References';
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Created_by, Date_created, Fld_order, Parent_order, Deleted)
  SELECT 'Recent work', Folder_ID, 0, 'References', '', 'Sample', CURRENT_DATE, 2, CAST(CAST(Folder_ID AS CHAR(10)) + '2' AS INTEGER), ''
  FROM folder WHERE Folder = 'Literature review' AND Fld_type = 'References';
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Created_by, Date_created, Fld_order, Parent_order, Deleted)
  SELECT 'Field work', Folder_ID, 0, 'References', '', 'Sample', CURRENT_DATE, 1, CAST(CAST(Folder_ID AS CHAR(10)) + '1' AS INTEGER), ''
  FROM folder WHERE Folder = 'Methods' AND Fld_type = 'References';
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Created_by, Date_created, Fld_order, Parent_order, Deleted)
  SELECT 'Archives', Folder_ID, 0, 'References', '', 'Sample', CURRENT_DATE, 2, CAST(CAST(Folder_ID AS CHAR(10)) + '2' AS INTEGER), ''
  FROM folder WHERE Folder = 'Methods' AND Fld_type = 'References';

INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Created_by, Date_created, Fld_order, Parent_order, Description, Deleted)
  SELECT 'Field notes', Folder_ID, 1, 'Notes', '', 'Sample', CURRENT_DATE, 1, CAST(CAST(Folder_ID AS CHAR(10)) + '1' AS INTEGER),
         'Notes from the field seasons and the archive visits.', ''
  FROM folder WHERE Folder = 'Notes' AND Parent = -1;
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Created_by, Date_created, Fld_order, Parent_order, Deleted)
  SELECT 'Thesis tasks', Folder_ID, 2, 'Tasks', '', 'Sample', CURRENT_DATE, 1, CAST(CAST(Folder_ID AS CHAR(10)) + '1' AS INTEGER), ''
  FROM folder WHERE Folder = 'Tasks' AND Parent = -1;
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Created_by, Date_created, Fld_order, Parent_order, Deleted)
  SELECT 'Subject headings', Folder_ID, 7, 'Categories', '', 'Sample', CURRENT_DATE, 1, CAST(CAST(Folder_ID AS CHAR(10)) + '1' AS INTEGER), ''
  FROM folder WHERE Folder = 'Categories' AND Parent = -1;

INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Fld_search, Created_by, Date_created, Fld_order, Parent_order, Description, Deleted)
  VALUES ('Monograph draft', -1, 12, 'Composition', 'L', 'Sample', CURRENT_DATE, 8, 18,
          'A short book on the valley, drafted from the field notes.', '');
