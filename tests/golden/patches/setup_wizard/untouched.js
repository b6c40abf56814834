frappe.setup.slides_settings = [
	{
		fields: [
			{
				fieldname: "language",
				default: frappe.boot.lang,
				reqd: 1,
			},
		],
	},
];

function language_from_boot() {
	return frappe.setup.utils.get_language_name_from_code(frappe.boot.lang) || "English";
}
