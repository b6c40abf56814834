app_name = "frappe"
app_title = "Frappe Framework"

scheduler_events = {
	"cron": {
		"0/15 * * * *": [
			"frappe.oauth.delete_oauth2_data",
		],
	},
	"daily_long": [
		"frappe.utils.change_log.check_for_update",
		"frappe.utils.change_log.check_for_update",
		"frappe.integrations.doctype.dropbox_settings.dropbox_settings.take_backups_daily",
	],
}
