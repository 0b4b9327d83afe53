/* The deleted task of the sample: "Book the coring equipment" goes to the
   recycle bin the way every soft delete does it, in this order:
   1. its readable copy is appended to the recycle store: Rec_type "Task",
      Rec_subject the task's text, Rec_data one entry per non-empty field
      in the table's order, "[" + name + "]: " + value + "<br>" CR LF
      (numbers in decimal, dates as yyyy-mm-dd), taken before the mark is
      set;
   2. its links, in both directions, are marked deleted;
   3. the task itself is marked (Deleted "T"), and that post stamps it as
      modified by "Sample" today.
   The entries are first joined with "<br>|", then "|" becomes CR LF. */

INSERT INTO deleted (Rec_ID, Rec_type, Rec_subject, Rec_data, Rec_folder, Rec_folder_ID, Created_by, Deleted_by,
                     Date_created, Date_deleted, Time_deleted)
  SELECT Task_ID, 'Task', CAST(Task AS CHAR(150)),
         REPLACE('<br>|' WITH '<br>' + #13 + #10 IN
             IF(Task_ID IS NULL THEN '' ELSE '[Task_ID]: ' + CAST(Task_ID AS CHAR(12)) + '<br>|')
           + IF(COALESCE(Task, '') = '' THEN '' ELSE '[Task]: ' + Task + '<br>|')
           + IF(COALESCE(Priority, '') = '' THEN '' ELSE '[Priority]: ' + Priority + '<br>|')
           + IF(COALESCE(Status, '') = '' THEN '' ELSE '[Status]: ' + Status + '<br>|')
           + IF(COALESCE(Complete, '') = '' THEN '' ELSE '[Complete]: ' + Complete + '<br>|')
           + IF(COALESCE(Percent_complete, '') = '' THEN '' ELSE '[Percent_complete]: ' + Percent_complete + '<br>|')
           + IF(Date_start IS NULL THEN '' ELSE '[Date_start]: ' + CAST(Date_start AS CHAR(10)) + '<br>|')
           + IF(Date_due IS NULL THEN '' ELSE '[Date_due]: ' + CAST(Date_due AS CHAR(10)) + '<br>|')
           + IF(Date_completed IS NULL THEN '' ELSE '[Date_completed]: ' + CAST(Date_completed AS CHAR(10)) + '<br>|')
           + IF(COALESCE(Reminder, '') = '' THEN '' ELSE '[Reminder]: ' + Reminder + '<br>|')
           + IF(Rem_date IS NULL THEN '' ELSE '[Rem_date]: ' + CAST(Rem_date AS CHAR(10)) + '<br>|')
           + IF(COALESCE(Rem_time, '') = '' THEN '' ELSE '[Rem_time]: ' + Rem_time + '<br>|')
           + IF(COALESCE(Description, '') = '' THEN '' ELSE '[Description]: ' + Description + '<br>|')
           + IF(COALESCE(Task_misc, '') = '' THEN '' ELSE '[Task_misc]: ' + Task_misc + '<br>|')
           + IF(COALESCE(Internal, '') = '' THEN '' ELSE '[Internal]: ' + Internal + '<br>|')
           + IF(COALESCE(Categories, '') = '' THEN '' ELSE '[Categories]: ' + Categories + '<br>|')
           + IF(Task_type_ID IS NULL THEN '' ELSE '[Task_type_ID]: ' + CAST(Task_type_ID AS CHAR(12)) + '<br>|')
           + IF(COALESCE(Created_by, '') = '' THEN '' ELSE '[Created_by]: ' + Created_by + '<br>|')
           + IF(Date_created IS NULL THEN '' ELSE '[Date_created]: ' + CAST(Date_created AS CHAR(10)) + '<br>|')
           + IF(COALESCE(Modified_by, '') = '' THEN '' ELSE '[Modified_by]: ' + Modified_by + '<br>|')
           + IF(Date_modified IS NULL THEN '' ELSE '[Date_modified]: ' + CAST(Date_modified AS CHAR(10)) + '<br>|')
           + IF(COALESCE(Web_post_hide, '') = '' THEN '' ELSE '[Web_post_hide]: ' + Web_post_hide + '<br>|')
           + IF(COALESCE(Last_post, '') = '' THEN '' ELSE '[Last_post]: ' + Last_post + '<br>|')
           + IF(Task_order IS NULL THEN '' ELSE '[Task_order]: ' + CAST(Task_order AS CHAR(12)) + '<br>|')
           + IF(Parent IS NULL THEN '' ELSE '[Parent]: ' + CAST(Parent AS CHAR(12)) + '<br>|')
           + IF(Folder_ID IS NULL THEN '' ELSE '[Folder_ID]: ' + CAST(Folder_ID AS CHAR(12)) + '<br>|')
           + IF(COALESCE(Folder, '') = '' THEN '' ELSE '[Folder]: ' + Folder + '<br>|')
           + IF(COALESCE(Task_type, '') = '' THEN '' ELSE '[Task_type]: ' + Task_type + '<br>|')
           + IF(COALESCE(Task_mark, '') = '' THEN '' ELSE '[Task_mark]: ' + Task_mark + '<br>|')
           + IF(Parent_order IS NULL THEN '' ELSE '[Parent_order]: ' + CAST(Parent_order AS CHAR(12)) + '<br>|')
           + IF(COALESCE(Deleted, '') = '' THEN '' ELSE '[Deleted]: ' + Deleted + '<br>|')),
         Folder, Folder_ID, Created_by, 'Sample', Date_created, CURRENT_DATE, CURRENT_TIMESTAMP
  FROM task WHERE Task = 'Book the coring equipment' AND Deleted = '';

UPDATE link_rec SET Deleted = 'T'
  WHERE (Link_from = 'Task' AND Link_from_ID IN (SELECT Task_ID FROM task WHERE Task = 'Book the coring equipment'))
     OR (Link_to = 'Task' AND Link_to_ID IN (SELECT Task_ID FROM task WHERE Task = 'Book the coring equipment'));

UPDATE task SET Deleted = 'T', Modified_by = 'Sample', Date_modified = CURRENT_DATE
  WHERE Task = 'Book the coring equipment';
